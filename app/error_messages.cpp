#include "app/error_messages.h"

namespace app {

namespace {

QString Named(const QString& subject) {
  return subject.isEmpty() ? QString() : QStringLiteral(" «") + subject + QStringLiteral("»");
}

QString WithDetail(const QString& text, const QString& detail) {
  return detail.isEmpty() ? text : text + QStringLiteral("\nПодробности: ") + detail;
}

}  // namespace

QString ErrorKindText(text::ErrorKind kind, const QString& subject, const QString& detail) {
  using text::ErrorKind;
  switch (kind) {
    case ErrorKind::General:
      return detail.isEmpty() ? QStringLiteral("Неизвестная ошибка") : detail;
    case ErrorKind::NotADatabase:
      return QStringLiteral("Файл") + Named(subject) +
             QStringLiteral(" не является базой данных Access 2000–2003 (Jet 4) или повреждён.");
    case ErrorKind::PasswordRequired:
      return QStringLiteral(
          "База данных защищена паролем. Отметьте PWD и введите пароль, чтобы открыть её.");
    case ErrorKind::WrongPassword:
      return QStringLiteral("Неверный пароль базы данных.");
    case ErrorKind::ReadOnly:
      return QStringLiteral(
          "База данных открыта только для чтения: изменения в ней невозможны.");
    case ErrorKind::Constraint:
      return WithDetail(QStringLiteral("Изменение отклонено: нарушено правило таблицы "
                                       "(ключ, обязательное значение, тип или размер)."),
                        detail);
    case ErrorKind::DuplicateKey:
      return QStringLiteral("Изменение не внесено: оно привело бы к повторяющимся значениям в индексе "
                            "или ключевом поле таблицы") + Named(subject) + QStringLiteral(".");
    case ErrorKind::RequiredValue:
      return QStringLiteral("Изменение не внесено: поле") + Named(subject) +
             QStringLiteral(" должно содержать значение.");
    case ErrorKind::Damaged:
      return WithDetail(QStringLiteral("База данных повреждена: её структуры противоречат друг другу."),
                        detail);
    case ErrorKind::SqlStatement:
      return WithDetail(QStringLiteral("Ошибка в SQL запросе."), detail);
    case ErrorKind::SqlSyntax:
      return subject.isEmpty() ? QStringLiteral("Синтаксическая ошибка в конце SQL запроса.")
                               : QStringLiteral("Синтаксическая ошибка в SQL запросе около") + Named(subject.trimmed()) +
                                     QStringLiteral(".");
    case ErrorKind::UnknownTable:
      return QStringLiteral("Таблица или запрос") + Named(subject) + QStringLiteral(" не найдены.");
    case ErrorKind::UnknownColumn:
      return QStringLiteral("Поле") + Named(subject) + QStringLiteral(" не найдено.");
    case ErrorKind::DbaseStatement:
      return WithDetail(QStringLiteral("Драйвер dBASE не может выполнить команду."), detail);
    case ErrorKind::FileNotFound:
      return QStringLiteral("Файл") + Named(subject) + QStringLiteral(" не найден.");
    case ErrorKind::FolderNotFound:
      return QStringLiteral("Папка") + Named(subject) + QStringLiteral(" не найдена.");
    case ErrorKind::FileExists:
      return QStringLiteral("Файл") + Named(subject) +
             QStringLiteral(" уже существует. Выберите другое имя файла.");
    case ErrorKind::FileWrite:
      return QStringLiteral("Не удаётся записать файл") + Named(subject) + QStringLiteral(".");
  }
  return detail;
}

QString ErrorText(const text::Exception& error) {
  const QString detail = QString::fromUtf8(error.what());
  return ErrorKindText(error.kind(), QString::fromUtf8(error.subject()), detail);
}

}  // namespace app
