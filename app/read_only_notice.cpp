#include "app/read_only_notice.h"

#include <unistd.h>

#include <cerrno>

#include "app/file_names.h"
#include "jet/database.h"

namespace app {

namespace {

int AccessError(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0 ? 0 : errno; }

QString Quoted(const QString& name) { return QStringLiteral("«") + name + QStringLiteral("»"); }

}  // namespace

ReadOnlyCause CauseOf(const ReadOnlyFacts& facts) {
  if (facts.engineReadOnly) {
    if (!facts.formatReason.empty()) return ReadOnlyCause::Format;
    if (facts.fileAccess == EROFS) return ReadOnlyCause::ReadOnlyFileSystem;
    if (facts.fileAccess != 0) return ReadOnlyCause::FileNotWritable;
    return ReadOnlyCause::Other;
  }
  if (facts.folderAccess == EROFS) return ReadOnlyCause::ReadOnlyFileSystem;
  if (facts.folderAccess != 0) return ReadOnlyCause::FolderNotWritable;
  return ReadOnlyCause::None;
}

ReadOnlyFacts FactsOf(const jet::Database& database) {
  const std::filesystem::path& file = database.path();
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  return {database.readOnly(), database.readOnlyReason(), AccessError(file), AccessError(folder)};
}

QString ReadOnlyCaptionMark() { return QStringLiteral(" [только чтение]"); }

QString ReadOnlyNotice(ReadOnlyCause cause, const std::filesystem::path& file, const QString& formatName) {
  const QString readOnly = QStringLiteral("База данных открыта только для чтения");
  QString why;
  switch (cause) {
    case ReadOnlyCause::None: return {};
    case ReadOnlyCause::Format:
      why = readOnly + QStringLiteral(": Tabulon не вносит изменения в базы данных формата ") + formatName +
            QStringLiteral(".");
      break;
    case ReadOnlyCause::FileNotWritable:
      why = readOnly + QStringLiteral(": нет прав на запись в файл ") + Quoted(FromFsPath(file.filename())) +
            QStringLiteral(".");
      break;
    case ReadOnlyCause::ReadOnlyFileSystem:
      why = readOnly + QStringLiteral(": файл находится на диске, доступном только для чтения.");
      break;
    case ReadOnlyCause::FolderNotWritable:
      why = QStringLiteral("Изменения в базе данных не могут быть сохранены: нет прав на запись в папку ") +
            Quoted(FromFsPath(file.has_parent_path() ? file.parent_path() : ".")) +
            QStringLiteral(", где рядом с базой данных создаётся журнал изменений.");
      break;
    case ReadOnlyCause::Other:
      why = readOnly + QStringLiteral(".");
      break;
  }
  return why + QStringLiteral("\nИзменения в таблицах и SQL команды, меняющие данные, выполнены не будут.");
}

bool IsReadOnlyRefusal(text::ErrorKind kind) {
  using text::ErrorKind;
  return kind == ErrorKind::ReadOnly || kind == ErrorKind::ReadOnlyFormat || kind == ErrorKind::WriteVersionUnsupported ||
         kind == ErrorKind::JournalWrite;
}

QString ReadOnlyNotice(const jet::Database& database) {
  return ReadOnlyNotice(CauseOf(FactsOf(database)), database.path(), QString::fromStdString(database.formatName()));
}

}  // namespace app
