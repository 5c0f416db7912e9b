#pragma once
// File names as the window keeps them (Windows-1251 texts) and as the file system takes
// them (UTF-8).
#include <filesystem>
#include <string_view>

#include <QString>

#include "text/ansi_string.h"

namespace app {

std::filesystem::path ToFsPath(std::string_view ansiName);
// Is there a file (not a folder) of this name?
bool FileExists(std::string_view ansiName);
QString ToQString(std::string_view ansi);
text::AnsiString ToAnsi(const QString& text);
// A file name the user chose, as a Windows-1251 text. A name with characters outside that
// code page would name another file (they become "?"), so it is refused with a clear error.
text::AnsiString ToAnsiFileName(const QString& name);
// The folder of the running program, with its trailing separator.
text::AnsiString ExecutableFolder();

}  // namespace app
