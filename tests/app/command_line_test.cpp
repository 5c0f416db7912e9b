// The program's argument: a path to open at the first paint, or "CREATE=" and the path of
// a new database, created through the engine found by class identifier.
#include <filesystem>
#include <fstream>

#include <QFrame>

#include "app/automation/dao_engine.h"
#include "app/command_line.h"
#include "app/file_names.h"
#include "app/pending_path.h"
#include "app/speed_button.h"
#include "jet/database.h"
#include "tests/app/app_fixture.h"
#include "tests/support/fixtures.h"

namespace fs = std::filesystem;

namespace {

// Runs the test inside a fresh folder, so relative names land there.
class InFolder {
 public:
  InFolder() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~InFolder() { fs::current_path(previous_); }
  const fs::path& path() const { return dir_.path(); }

 private:
  testsupport::TempDir dir_;
  fs::path previous_;
};

bool WriterCreatesDatabases() {
  testsupport::TempDir dir;
  try {
    jet::Database::Create(dir.path() / "probe.mdb", u";LANGID=0x0409;CP=1252;COUNTRY=0");
    return fs::exists(dir.path() / "probe.mdb");
  } catch (const std::exception&) {
    return false;
  }
}

#define REQUIRE_WRITER() \
  if (!WriterCreatesDatabases()) GTEST_SKIP() << "the storage engine cannot create databases yet"

// The form made as at start-up (not shown yet, so the first paint has not happened).
struct StartUp {
  explicit StartUp(std::optional<QString> argument,
                   const automation::ClassRegistry& registry = automation::SystemRegistry()) {
    apptest::Application();
    app::PendingDatabasePath.clear();
    std::optional<std::string> bytes;  // as the shell gives them
    if (argument) bytes = app::ToFsPath(*argument).native();
    form = std::make_unique<app::TForm1>(fakes.services, bytes, registry);
  }
  ~StartUp() {
    form.reset();
    app::PendingDatabasePath.clear();
  }
  std::vector<QString>& Messages() { return fakes.messages.messages; }
  apptest::FakeServices fakes;
  std::unique_ptr<app::TForm1> form;
};

const QString kCreated = QStringLiteral("Новая база успешно создана");
const QString kLongFailure = QStringLiteral(
    "Не могу создать MDB файл базы данных...\n"
    "Возможно у вас отсутствует или устарел Microsoft Data Access Components (mdac_typ)\n"
    "или если у вас windows 95, то необходим  Distributed COM support (dcom95).\n"
    "Попробуйте переустановить компоненты и перезапустить программу!");
const QString kNoTables = QStringLiteral(
    "Таблицы не найдены!\nСоздать таблицу можно SQL командой\nНапример:\n"
    "CREATE TABLE NewTab (Row_ID INTEGER, Name CHAR, Del BIT)");

TEST(CommandLine, NoArgumentShowsNothingAndStartsClosed) {
  StartUp s(std::nullopt);
  EXPECT_TRUE(s.Messages().empty());
  EXPECT_TRUE(app::PendingDatabasePath.empty());
  EXPECT_TRUE(s.fakes.clock.sleeps.empty());
  s.form->show();
  s.form->FormPaint();
  EXPECT_EQ(s.form->SpeedButton1->Tag(), app::kClosedState);
  EXPECT_TRUE(s.form->Panel3->isHidden() && s.form->Panel4->isHidden() && s.form->Panel5->isHidden());
}

TEST(CommandLine, CreateCommandInAnyCase) {
  REQUIRE_WRITER();
  for (const char* argument : {"create=new.mdb", "CREATE=new.mdb", "CrEaTe=new.mdb"}) {
    SCOPED_TRACE(argument);
    InFolder folder;
    StartUp s(QString::fromLatin1(argument));
    EXPECT_EQ(s.Messages(), std::vector<QString>{kCreated});
    EXPECT_EQ(s.fakes.clock.sleeps, std::vector<int>{1500});
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "new.mdb"));
    EXPECT_EQ(app::PendingDatabasePath, "new.mdb");
  }
}

TEST(CommandLine, CreatedDatabaseOpensAtFirstPaintWithItsNoTablesMessage) {
  REQUIRE_WRITER();
  InFolder folder;
  StartUp s(QStringLiteral("create=new.mdb"));
  s.form->show();
  s.form->FormPaint();
  EXPECT_EQ(s.Messages(), (std::vector<QString>{kCreated, kNoTables}));
  EXPECT_TRUE(s.fakes.messages.exceptions.empty());
  EXPECT_TRUE(app::PendingDatabasePath.empty());
  EXPECT_FALSE(s.form->Panel4->isHidden());
  EXPECT_FALSE(s.form->SpeedButton6->isHidden());
  EXPECT_EQ(s.form->SpeedButton1->Hint(), QStringLiteral("Открыть"));
  s.form->FormPaint();  // used once
  EXPECT_EQ(s.Messages().size(), 2u);
}

TEST(CommandLine, PrefixAloneIsNoCommand) {
  InFolder folder;
  {
    StartUp s(QStringLiteral("CREATE="));
    EXPECT_TRUE(s.Messages().empty());
    EXPECT_TRUE(app::PendingDatabasePath.empty());
    EXPECT_TRUE(s.fakes.clock.sleeps.empty());
  }
  // A file of that very name is opened.
  TABULON_REQUIRE_FIXTURE(db, "jet4/nopasswordV2000.mdb");
  fs::copy_file(db, folder.path() / "CREATE=");
  StartUp s(QStringLiteral("CREATE="));
  EXPECT_TRUE(s.Messages().empty());
  EXPECT_EQ(app::PendingDatabasePath, "CREATE=");
  s.form->show();
  s.form->FormPaint();
  EXPECT_TRUE(s.fakes.messages.exceptions.empty());
  EXPECT_EQ(s.form->SpeedButton1->Tag(), app::kOpenedState);
  EXPECT_EQ(s.form->windowTitle(), QStringLiteral("CREATE="));
}

TEST(CommandLine, LeadingBlankPathIsTestedAsGivenAndCreatedTrimmed) {
  InFolder folder;
  std::ofstream(folder.path() / " new.mdb") << "x";
  {
    StartUp s(QStringLiteral("CREATE= new.mdb"));
    EXPECT_EQ(s.Messages(),
              std::vector<QString>{QStringLiteral(
                  "Не могу создать MDB файл базы данных...\nФайл  new.mdb уже существует!")});
    EXPECT_TRUE(app::PendingDatabasePath.empty());
    EXPECT_FALSE(fs::exists(folder.path() / "new.mdb"));
  }
  fs::remove(folder.path() / " new.mdb");
  if (!WriterCreatesDatabases()) GTEST_SKIP() << "the storage engine cannot create databases yet";
  StartUp s(QStringLiteral("CREATE= new.mdb"));
  EXPECT_EQ(s.Messages(), std::vector<QString>{kCreated});
  EXPECT_TRUE(fs::exists(folder.path() / "new.mdb"));
  EXPECT_EQ(app::PendingDatabasePath, "new.mdb");
}

TEST(CommandLine, ExistingFileIsOpenedAtFirstPaint) {
  TABULON_REQUIRE_FIXTURE(db, "jet4/testV2000.mdb");
  testsupport::TempDir dir;
  const auto copy = dir.copy(db);
  StartUp s(apptest::ToQ(copy));
  EXPECT_TRUE(s.Messages().empty());
  EXPECT_EQ(app::PendingDatabasePath, copy.string());
  s.form->show();
  s.form->FormPaint();
  EXPECT_TRUE(s.fakes.messages.exceptions.empty());
  EXPECT_EQ(s.form->windowTitle(), apptest::ToQ(copy));
  EXPECT_EQ(s.form->SpeedButton1->Tag(), app::kOpenedState);
  EXPECT_FALSE(s.form->Panel5->isHidden());
}

TEST(CommandLine, TheWindowsFirstPaintOpensThePendingPathOnce) {
  TABULON_REQUIRE_FIXTURE(db, "jet4/passwordV2000.mdb");
  testsupport::TempDir dir;
  StartUp s(apptest::ToQ(dir.copy(db)));
  s.form->show();
  for (int i = 0; i < 20 && !app::PendingDatabasePath.empty(); ++i) QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(app::PendingDatabasePath.empty());
  // The open without a password fails; the failure is shown once.
  EXPECT_EQ(s.fakes.messages.exceptions.size(), 1u);
  s.form->update();
  QApplication::processEvents();
  EXPECT_EQ(s.fakes.messages.exceptions.size(), 1u);
  EXPECT_EQ(s.form->SpeedButton1->Tag(), app::kClosedState);
}

TEST(CommandLine, ExistingFileNamedLikeTheCommandIsReplacedByTheCreatedOne) {
  REQUIRE_WRITER();
  TABULON_REQUIRE_FIXTURE(db, "jet4/nopasswordV2000.mdb");
  InFolder folder;
  fs::copy_file(db, folder.path() / "CREATE=x.mdb");
  StartUp s(QStringLiteral("CREATE=x.mdb"));
  EXPECT_EQ(s.Messages(), std::vector<QString>{kCreated});
  EXPECT_EQ(app::PendingDatabasePath, "x.mdb");
}

TEST(CommandLine, EngineFailuresShowTheLongMessage) {
  InFolder folder;
  automation::ClassRegistry empty;
  automation::ClassRegistry refusing;
  automation::RegisterDaoEngine(refusing, [](const fs::path&, std::u16string_view) {
    throw text::Exception("disk full");
  });
  struct Row {
    const char* what;
    QString argument;
    const automation::ClassRegistry* registry;
  };
  for (const Row& row : {Row{"engine not registered", QStringLiteral("create=a.mdb"), &empty},
                         Row{"call fails", QStringLiteral("create=a.mdb"), &refusing},
                         Row{"invalid path", QStringLiteral("create=no/such/folder/a.mdb"),
                             &automation::SystemRegistry()}}) {
    SCOPED_TRACE(row.what);
    StartUp s(row.argument, *row.registry);
    EXPECT_EQ(s.Messages(), std::vector<QString>{kLongFailure});
    EXPECT_TRUE(app::PendingDatabasePath.empty());
    EXPECT_TRUE(s.fakes.clock.sleeps.empty());
    EXPECT_FALSE(fs::exists(folder.path() / "a.mdb"));
  }
}

TEST(CommandLine, NoFileAfterTheWait) {
  InFolder folder;
  automation::ClassRegistry silent;
  automation::RegisterDaoEngine(silent, [](const fs::path&, std::u16string_view) {});
  StartUp s(QStringLiteral("create=ghost.mdb"), silent);
  EXPECT_EQ(s.Messages(),
            std::vector<QString>{QStringLiteral("Не могу найти MDB файл базы данных... Выхожу.")});
  EXPECT_EQ(s.fakes.clock.sleeps, std::vector<int>{1500});
  EXPECT_TRUE(app::PendingDatabasePath.empty());
}

TEST(CommandLine, EngineReceivesTheTrimmedPathAndTheLocale) {
  InFolder folder;
  automation::ClassRegistry recording;
  fs::path seenPath;
  std::u16string seenLocale;
  automation::RegisterDaoEngine(recording, [&](const fs::path& p, std::u16string_view locale) {
    seenPath = p;
    seenLocale = locale;
    std::ofstream(p) << "x";
  });
  StartUp s(QStringLiteral("create=  made.mdb \t"), recording);
  EXPECT_EQ(seenPath, fs::path("made.mdb"));
  EXPECT_EQ(seenLocale, u";LANGID=0x0409;CP=1252;COUNTRY=0");
  EXPECT_EQ(app::PendingDatabasePath, "made.mdb");
}

TEST(Automation, ClassIdentifierAndLateBoundCall) {
  EXPECT_THROW(automation::ClassIdFromString(u"{00000100-0000-0010-8000-00AA006D2EA}"),
               automation::AutomationError);
  EXPECT_EQ(automation::ClassIdFromString(u"{00000100-0000-0010-8000-00aa006d2ea4}"),
            automation::ClassIdFromString(automation::kDaoEngineClassId));
  auto engine = automation::MakeDaoEngine([](const fs::path&, std::u16string_view) {});
  const std::array<automation::Variant, 3> wrongTypes{std::int32_t{1}, std::u16string(u"x"),
                                                      std::int32_t{0}};
  EXPECT_THROW(automation::CallMethod(*engine, u"CreateDatabase", wrongTypes),
               automation::AutomationError);
  EXPECT_THROW(automation::CallMethod(*engine, u"OpenDatabase", {}), automation::AutomationError);
}

}  // namespace

// "CREATE=" and a plain argument take any name the file system takes: CJK, accented
// Latin, Greek, Arabic, Hebrew, Thai, emoji.
TEST(CommandLine, NamesOutsideWindows1251AreCreatedAndOpened) {
  REQUIRE_WRITER();
  for (const char* name : {"数据.mdb", "café.mdb", "Übersicht Ωμέγα.mdb", "ملف עברית.mdb", "ไทย 😀.mdb"}) {
    SCOPED_TRACE(name);
    InFolder folder;
    {
      StartUp s(QString::fromUtf8(std::string("CREATE=") + name));
      EXPECT_EQ(s.Messages(), std::vector<QString>{kCreated});
      EXPECT_EQ(app::PendingDatabasePath, fs::path(name));
    }
    ASSERT_TRUE(fs::exists(folder.path() / name));
    StartUp s(QString::fromUtf8(name));
    s.form->show();
    s.form->FormPaint();
    EXPECT_TRUE(s.fakes.messages.exceptions.empty());
    EXPECT_TRUE(s.form->ADOConnection1.Connected());
  }
}
