#pragma once
// A SQLite database file as a migration's target, through SQLite's C API.
#include <filesystem>
#include <memory>

#include "migrate/target.h"

namespace migrate {

// Opens (or creates) `file`. A file this call created is removed again when the
// migration does not commit.
std::unique_ptr<Target> OpenSqliteTarget(const std::filesystem::path& file);

}  // namespace migrate
