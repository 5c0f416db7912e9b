#include "app/file_names.h"

#include <QCoreApplication>
#include <QFile>

#include "text/cp1251.h"

namespace app {

std::filesystem::path ToFsPath(const QString& name) {
  return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString FromFsPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

bool FileExists(const std::filesystem::path& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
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

std::filesystem::path ExecutableFolder() {
  return ToFsPath(QCoreApplication::applicationDirPath());
}

}  // namespace app
