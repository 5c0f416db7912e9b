#pragma once
// The connection strings of a database, with and without a database password. Paths are
// the file system's bytes, as the engine takes them; the password is Windows-1251. Values
// that hold ';', '=', quotes or outer blanks are quoted, so a path or a password can never
// add another property; other values are inserted as they are.
#include <string_view>

#include "text/ansi_string.h"

namespace app {

text::AnsiString DatabaseConnectionString(std::string_view path);
// Names the workgroup file "system.mdw" in `programFolder` (which ends in a separator);
// the engine takes it as a name only and writes no such file.
text::AnsiString PasswordConnectionString(std::string_view path, std::string_view programFolder,
                                          std::string_view password);

}  // namespace app
