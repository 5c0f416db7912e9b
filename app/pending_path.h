#pragma once
// The path of a database to open at the next paint of the main window; empty when there
// is none. Set from the command line, taken once by the first paint.
#include <filesystem>

namespace app {

extern std::filesystem::path PendingDatabasePath;  // the file system's own name

}  // namespace app
