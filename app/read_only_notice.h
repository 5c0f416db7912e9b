#pragma once
// What the window tells the user when a database opens read-only, and why: the file
// or its folder may not be written, or another program holds it for writing.
#include <filesystem>

#include <QString>

namespace app {

// The caption mark of a read-only database.
QString ReadOnlyCaptionMark();
// The notice for `file`, opened read-only.
QString ReadOnlyNotice(const std::filesystem::path& file);

}  // namespace app
