#pragma once
// The file a table name stands for: the name is a file name inside the driver's
// folder ("data.dbf", "my_file.dbf"); ".dbf" is added when it has no extension.
// Names that could reach outside the folder are refused.
#include <filesystem>
#include <string_view>

namespace dbase {

// `table` is Windows-1251; the result is the path in `folder` (UTF-8 file name).
// Throws dbase::Error for an empty name, "." or "..", a path separator or a control character.
std::filesystem::path TableFile(const std::filesystem::path& folder, std::string_view table);

}  // namespace dbase
