#pragma once
// File names as the file system has them (bytes, UTF-8 on Linux) and as the window shows
// them. A file name never passes through Windows-1251: any name the file system takes
// opens, is created and is exported to.
#include <filesystem>
#include <string_view>

#include <QString>

#include "text/ansi_string.h"

namespace app {

// A name the user chose or typed, in the file system's encoding.
std::filesystem::path ToFsPath(const QString& name);
// A file-system name as the window shows it (caption, messages).
QString FromFsPath(const std::filesystem::path& path);
// Is there a file (not a folder) of this name?
bool FileExists(const std::filesystem::path& path);
// Windows-1251 texts (the program's texts, not file names) to and from Qt.
QString ToQString(std::string_view ansi);
text::AnsiString ToAnsi(const QString& text);
// The folder of the running program.
std::filesystem::path ExecutableFolder();

}  // namespace app
