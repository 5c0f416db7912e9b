#include "app/read_only_notice.h"

#include <unistd.h>

namespace app {

QString ReadOnlyCaptionMark() { return QStringLiteral(" [только чтение]"); }

QString ReadOnlyNotice(const std::filesystem::path& file) {
  QString why;
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  if (::access(file.c_str(), W_OK) != 0)
    why = QStringLiteral("файл защищён от записи.");
  else if (::access(folder.c_str(), W_OK) != 0)
    why = QStringLiteral("папка файла защищена от записи.");
  else
    why = QStringLiteral("её уже открыла для записи другая программа (или другая копия Tabulon).");
  return QStringLiteral("База данных открыта только для чтения: ") + why +
         QStringLiteral("\nИзменения в таблицах и SQL команды, меняющие данные, выполнены не будут.");
}

}  // namespace app
