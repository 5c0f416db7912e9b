// Russian throughout the window: every failure kind has its Russian text, the engines'
// failures reach the window in it, and Qt's own dialogs and buttons are translated.
#include <fstream>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>

#include "app/error_messages.h"
#include "app/exception_display.h"
#include "app/qt_translations.h"
#include "data/connection.h"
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
// button): English that a Russian user would meet.
bool HasEnglishWords(QString text) {
  for (const char* name : {"Access", "Jet", "PWD", "dBASE", "SQL", "Tabulon", "SUBJECT", "DETAIL"})
    text.remove(QLatin1String(name));
  return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")));
}

TEST(ErrorMessages, EveryKindHasRussianText) {
  for (int k = 0; k < text::kErrorKindCount; ++k) {
    const auto kind = static_cast<text::ErrorKind>(k);
    SCOPED_TRACE(k);
    const QString message = app::ErrorKindText(kind, QStringLiteral("SUBJECT"), QStringLiteral("DETAIL"));
    // The general kind is the layer's own text, which the layers above the engines write in Russian.
    if (kind == text::ErrorKind::General) {
      EXPECT_EQ(message, QStringLiteral("DETAIL"));
      EXPECT_TRUE(HasCyrillic(app::ErrorKindText(kind, {}, {})));
      continue;
    }
    EXPECT_TRUE(HasCyrillic(message)) << message.toStdString();
    EXPECT_FALSE(HasEnglishWords(message)) << message.toStdString();
  }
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
