#include "app/file_names.h"

#include <QCoreApplication>
#include <QDir>

#include "text/cp1251.h"
#include "text/exception.h"

namespace app {

std::filesystem::path ToFsPath(std::string_view ansiName) {
  return std::filesystem::path(text::Cp1251ToUtf8(ansiName));
}

bool FileExists(std::string_view ansiName) {
  if (ansiName.empty()) return false;
  std::error_code ec;
  const auto status = std::filesystem::status(ToFsPath(ansiName), ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

QString ToQString(std::string_view ansi) {
  const std::u16string wide = text::Cp1251ToUtf16(ansi);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

text::AnsiString ToAnsi(const QString& text) {
  return text::Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<size_t>(text.size())));
}

text::AnsiString ToAnsiFileName(const QString& name) {
  text::AnsiString ansi = ToAnsi(name);
  if (ToQString(ansi) != name)
    throw text::Exception("Имя файла содержит символы, которых нет в кодировке Windows-1251: " +
                          name.toStdString());
  return ansi;
}

text::AnsiString ExecutableFolder() {
  QString dir = QCoreApplication::applicationDirPath();
  if (!dir.endsWith(u'/')) dir += u'/';
  return ToAnsi(dir);
}

}  // namespace app
