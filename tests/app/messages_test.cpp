// Russian throughout the window: every failure kind has its Russian text, the engines'
// failures reach the window in it, and Qt's own dialogs and buttons are translated.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>

#include "app/error_messages.h"
#include "app/exception_display.h"
#include "app/qt_translations.h"
#include "data/ado_query.h"
#include "data/connection.h"
#include "jet/database.h"
#include "jet/file_lock.h"
#include "jet/header.h"
#include "text/cp1251.h"
#include "data/error.h"
#include <QTextEdit>

#include "app/speed_button.h"
#include "tests/app/app_fixture.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

bool HasCyrillic(const QString& text) {
  return text.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]")));
}

// Latin words of a message other than names (of the file format, the program, a
// button, SQL's key words): English that a Russian user would meet.
bool HasEnglishWords(QString text) {
  for (const char* name : {"Access", "Jet", "ACE", "PWD", "dBASE", "SQL", "Tabulon", "OLE", "Null", "UNION", "GROUP BY",
                           "ORDER BY", "FROM", "TRANSFORM", "PIVOT", "SUBJECT", "SECOND", "THIRD"})
    text.remove(QLatin1String(name));
  return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")));
}

// The window's text of a failure with the names it carries taken out (names may be
// in any script).
QString WithoutNames(QString shown, const text::Exception& e, const std::vector<std::string>& names = {}) {
  std::vector<std::string> all = e.details();
  all.insert(all.end(), names.begin(), names.end());
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const std::string& name : all)
    if (!name.empty()) shown.remove(QString::fromStdString(name));
  return shown;
}

TEST(ErrorMessages, EveryKindHasRussianText) {
  const std::vector<QString> details = {QStringLiteral("SUBJECT"), QStringLiteral("SECOND"), QStringLiteral("THIRD")};
  for (int k = 0; k < text::kErrorKindCount; ++k) {
    const auto kind = static_cast<text::ErrorKind>(k);
    SCOPED_TRACE(k);
    EXPECT_TRUE(app::HasKindText(kind));
    for (const auto& given : {details, std::vector<QString>{}}) {
      const QString message = app::ErrorKindText(kind, given, {});
      EXPECT_TRUE(HasCyrillic(message)) << message.toStdString();
      EXPECT_FALSE(HasEnglishWords(message)) << message.toStdString();
      EXPECT_FALSE(message.contains(u'%') || message.contains(u'[')) << message.toStdString();
    }
  }
  // The general kind is the layer's own text, which the layers above the engines write in Russian.
  EXPECT_EQ(app::ErrorKindText(text::ErrorKind::General, details, QStringLiteral("DETAIL")), QStringLiteral("DETAIL"));
}

// A detail left out drops the words that would name it; the system's reason is said in Russian.
TEST(ErrorMessages, DetailsFillTheirPlacesAndTheSystemReasonFollows) {
  EXPECT_EQ(app::ErrorText(text::Exception(text::ErrorKind::UnknownColumn, "x", {"Цена", "Товары"})),
            QStringLiteral("Поле «Цена» не найдено в таблице «Товары»."));
  EXPECT_EQ(app::ErrorText(text::Exception(text::ErrorKind::UnknownColumn, "x", "Цена")),
            QStringLiteral("Поле «Цена» не найдено."));
  EXPECT_EQ(app::ErrorText(text::Exception(text::ErrorKind::FileWrite, "x", "/нет/a.txt", ENOENT)),
            QStringLiteral("Не удаётся записать файл «/нет/a.txt» (файл или папка не найдены)."));
  EXPECT_EQ(app::ErrorText(text::Exception(text::ErrorKind::DuplicateKey, "x", {"Товары", "PrimaryKey"})),
            QStringLiteral("Изменение не внесено: оно привело бы к повторяющимся значениям в индексе «PrimaryKey» "
                           "или ключевом поле таблицы «Товары»."));
}

// Failures met while opening, as the window shows them.
TEST(ErrorMessages, OpeningFailuresReachTheWindowInRussian) {
  TABULON_REQUIRE_FIXTURE(locked, "jet4/passwordV2000.mdb");
  testsupport::TempDir dir;
  const fs::path notADatabase = dir.path() / "текст.mdb";
  { std::ofstream(notADatabase) << std::string(8192, 'x'); }
  const struct {
    std::string source;
    std::string password;
    text::ErrorKind kind;
    QString shown;
  } cases[] = {
      {locked.string(), "", text::ErrorKind::PasswordRequired, QStringLiteral("База данных защищена паролем")},
      {locked.string(), "wrong", text::ErrorKind::WrongPassword, QStringLiteral("Неверный пароль базы данных.")},
      {notADatabase.string(), "", text::ErrorKind::NotADatabase, QStringLiteral("не является базой данных")},
      {(dir.path() / "нет 数据.mdb").string(), "", text::ErrorKind::FileNotFound,
       QStringLiteral("Файл «") + apptest::ToQ(dir.path() / "нет 数据.mdb") + QStringLiteral("» не найден.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    data::TADOConnection connection;
    connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + c.source +
                                   ";Jet OLEDB:Database Password=" + c.password);
    try {
      connection.Open();
      ADD_FAILURE() << "opened";
    } catch (const data::EDatabaseError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      const QString shown = app::ExceptionMessage(std::current_exception());
      EXPECT_TRUE(shown.contains(c.shown)) << shown.toStdString();
      EXPECT_FALSE(HasEnglishWords(QString(shown).remove(QString::fromStdString(c.source)))) << shown.toStdString();
    }
  }
}

// Real failures raised through the data layer, as the window words them: the kind each
// has, and no English sentence left once the names they carry are taken out.
class DataLayerFailures : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  fs::path file = dir.path() / "Склад.mdb";

  void SetUp() override {
    jet::Database::Create(file, u";LANGID=0x0419;CP=1251;COUNTRY=0");
    data::TADOConnection c;
    Connect(c, file);
    for (const char* sql : {"CREATE TABLE Поставщики (Код LONG PRIMARY KEY, Имя TEXT(40))",
                            "CREATE TABLE Товары (Код LONG PRIMARY KEY, Название TEXT(20) NOT NULL, Поставщик LONG "
                            "REFERENCES Поставщики)",
                            "INSERT INTO Поставщики VALUES (7, 'Север')",
                            "INSERT INTO Товары VALUES (1, 'Чай', 7)"})
      Exec(c, sql);
  }

  static void Connect(data::TADOConnection& c, const fs::path& db, const std::string& extra = {}) {
    c.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db.string() + extra);
    c.Open();
  }
  static void Exec(data::TADOConnection& c, const std::string& utf8) {
    data::TADOQuery q;
    q.SetConnection(&c);
    q.SQL().Add(text::Utf8ToCp1251(utf8));
    q.ExecSQL();
  }
  static void Select(data::TADOConnection& c, const std::string& utf8) {
    data::TADOQuery q;
    q.SetConnection(&c);
    q.SQL().Add(text::Utf8ToCp1251(utf8));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
    }
  }
  void Run(const std::string& utf8, const std::string& extra = {}) {
    data::TADOConnection c;
    Connect(c, file, extra);
    if (utf8.starts_with("SELECT")) Select(c, utf8);
    else Exec(c, utf8);
  }
  // A copy of the database with one byte of its header changed.
  fs::path WithHeaderByte(std::size_t offset, char value) {
    const fs::path copy = dir.path() / ("изменён " + std::to_string(offset) + "-" + std::to_string(int(value)) + ".mdb");
    fs::copy_file(file, copy);
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.put(value);
    return copy;
  }
};

TEST_F(DataLayerFailures, ReachTheWindowInRussianByKind) {
  using text::ErrorKind;
  const auto access97 = testsupport::Fixture("jet3/testV1997.mdb");
  const auto encrypted = testsupport::Fixture("ace/agileEncryptedV2010.accdb");
  const fs::path cut = dir.path() / "обрезан.mdb";
  fs::copy_file(file, cut);
  fs::resize_file(cut, 3 * 4096);
  const struct {
    const char* what;
    ErrorKind kind;
    std::function<void()> provoke;
    const char* shown;  // a part of the window's text
  } cases[] = {
      {"syntax", ErrorKind::SqlSyntax, [&] { Run("SELEC Код FROM Товары"); }, "Синтаксическая ошибка"},
      {"unknown table", ErrorKind::UnknownTable, [&] { Run("SELECT * FROM Нет"); }, "«Нет» не найдены"},
      {"unknown column", ErrorKind::UnknownColumn, [&] { Run("UPDATE Товары SET Цена = 1"); }, "«Цена» не найдено"},
      {"duplicate key", ErrorKind::DuplicateKey, [&] { Run("INSERT INTO Товары VALUES (1, 'Кофе', 7)"); }, "«Товары»"},
      {"required value", ErrorKind::RequiredValue, [&] { Run("INSERT INTO Товары (Код) VALUES (2)"); }, "«Название»"},
      {"text too long", ErrorKind::TextTooLong, [&] { Run("UPDATE Товары SET Название = String(30, 'я')"); }, "20 символов"},
      {"related record", ErrorKind::RelatedRecordRequired, [&] { Run("INSERT INTO Товары VALUES (3, 'Сок', 99)"); },
       "«Поставщики»"},
      {"related records", ErrorKind::RelatedRecordsExist, [&] { Run("DELETE FROM Поставщики"); }, "«Товары»"},
      {"type mismatch", ErrorKind::TypeMismatch, [&] { Run("UPDATE Товары SET Код = 'абв'"); }, "Несоответствие типов"},
      {"overflow", ErrorKind::Overflow, [&] { Run("UPDATE Товары SET Код = 1e20"); }, "Переполнение"},
      {"division by zero", ErrorKind::DivisionByZero, [&] { Run("SELECT Код \\ 0 FROM Товары"); }, "Деление на ноль"},
      {"invalid call", ErrorKind::InvalidProcedureCall, [&] { Run("SELECT Mid(Название, 0) FROM Товары"); }, "Недопустимый вызов"},
      {"too complex", ErrorKind::TooComplex, [&] { Run("SELECT " + std::string(70000, '1') + " FROM Товары"); },
       "слишком сложен"},
      {"unknown function", ErrorKind::UnknownFunction, [&] { Run("SELECT Нечто(1) FROM Товары"); }, "«Нечто»"},
      {"read-only open", ErrorKind::ReadOnly, [&] { Run("DELETE FROM Товары", ";Mode=Read"); }, "только для чтения"},
      {"unknown version", ErrorKind::UnknownVersion, [] {}, "(9)"},
      {"cut short", ErrorKind::Damaged, [&] {
         data::TADOConnection c;
         Connect(c, cut);
         Select(c, "SELECT * FROM Товары");
       }, "повреждена"},
      {"dBASE folder", ErrorKind::FolderNotFound, [&] {
         data::TADOConnection c;
         c.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + (dir.path() / "нет").string() +
                               ";Extended Properties=dBASE IV");
         c.Open();
       }, "не найдена"},
      {"dBASE statement", ErrorKind::SqlSyntax, [&] {
         data::TADOConnection c;
         c.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dir.path().string() +
                               ";Extended Properties=dBASE IV");
         c.Open();
         Exec(c, "CREATE TABLE т (");
       }, "Синтаксическая ошибка"},
      {"busy", ErrorKind::BusyWriter, [&] {
         jet::FileLock other(file);
         other.lockReserved();
         jet::Database::OpenOptions options;
         options.busyTimeout = std::chrono::milliseconds(20);
         auto db = jet::Database::Open(file, options);
         db->insert(u"Поставщики", {std::int32_t(8), std::u16string(u"Юг")});
       }, "занята"},
      {"Access 97 changed", ErrorKind::ReadOnlyFormat, [&] {
         if (!access97) return;
         data::TADOConnection c;
         Connect(c, dir.copy(*access97));
         Exec(c, "DELETE FROM Table1");
       }, "Access 97"},
      {"ACE encrypted", ErrorKind::PasswordRequired, [&] {
         if (!encrypted) return;
         data::TADOConnection c;
         Connect(c, *encrypted);
       }, "паролем"},
  };
  const fs::path version9 = WithHeaderByte(jet::kHeaderVersionOffset, 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::function<void()> provoke = c.provoke;
    if (c.kind == ErrorKind::UnknownVersion) {
      provoke = [db = version9] {
        data::TADOConnection connection;
        Connect(connection, db);
      };
    }
    try {
      provoke();
      if (std::string(c.what).starts_with("ACE") || std::string(c.what).starts_with("Access 97")) continue;  // fixture missing
      ADD_FAILURE() << "no failure";
    } catch (const text::Exception& e) {
      const QString shown = app::ExceptionMessage(std::current_exception());
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      EXPECT_TRUE(shown.contains(QString::fromUtf8(c.shown))) << shown.toStdString();
      EXPECT_TRUE(HasCyrillic(shown)) << shown.toStdString();
      EXPECT_FALSE(HasEnglishWords(WithoutNames(shown, e))) << shown.toStdString();
    }
  }
}

// Failures of the SQL view's statements, in the error box.
TEST(ErrorMessages, SqlFailuresInTheErrorBoxInRussian) {
  TABULON_REQUIRE_FIXTURE(db, "jet4/testV2000.mdb");
  testsupport::TempDir dir;
  apptest::Window w;
  w.OpenThroughButton(apptest::ToQ(dir.copy(db)));
  w.form->SpeedButton5->click();
  const struct {
    const char* statement;
    const char* shown;
  } cases[] = {
      {"SELEC A FROM Table1", "Синтаксическая ошибка в SQL запросе около «SELEC A FROM Table1»."},
      {"SELECT A FROM Нет_такой", "Таблица или запрос «Нет_такой» не найдены."},
      {"SELECT Цена FROM Table1", "Поле «Цена» не найдено."},
      {"update Table1 set Нет = 1", "Поле «Нет» не найдено."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    w.fakes.messages.messages.clear();
    w.form->Memo1->setPlainText(QString::fromUtf8(c.statement));
    w.form->SpeedButton6->click();
    ASSERT_EQ(w.fakes.messages.messages.size(), 1u);
    EXPECT_EQ(w.fakes.messages.messages[0],
              QStringLiteral("ERROR! \nОписание ошибки: ") + QString::fromUtf8(c.shown))
        << w.fakes.messages.messages[0].toStdString();
  }
}

TEST(QtTranslations, StandardButtonsSpeakRussian) {
  apptest::Application();
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm")))
    GTEST_SKIP() << "qtbase_ru.qm missing (Debian package qt6-translations-l10n)";
  ASSERT_TRUE(app::InstallRussianQtTranslations(*QCoreApplication::instance()));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
  EXPECT_TRUE(HasCyrillic(QCoreApplication::translate("QFileDialog", "Look in:")));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Открыть"));
}

}  // namespace
