// Read-only said truthfully: the cause told from the engine and the file system, the
// notice at open naming it, and the same notice on a refused edit in the grid and in
// the SQL view.
#include <cerrno>

#include <QApplication>
#include <QTableView>
#include <QTextEdit>

#include "app/dataset_model.h"
#include "app/read_only_notice.h"
#include "app/speed_button.h"
#include "jet/database.h"
#include "tests/app/app_fixture.h"
#include "tests/jet/encryption_support.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using app::ReadOnlyCause;

TEST(ReadOnlyNotice, CauseAndWordsFollowTheFacts) {
  const fs::path file = "/данные/Склад 数据.mdb";
  const struct {
    app::ReadOnlyFacts facts;
    ReadOnlyCause cause;
    const char* said;  // a part of the notice; none for a writable database
  } cases[] = {
      {{false, "", 0, 0}, ReadOnlyCause::None, nullptr},
      // Another program holding the file changes nothing: the engine may still write it.
      {{true, "Access 97 (Jet 3) files are read-only", 0, 0}, ReadOnlyCause::Format,
       "не вносит изменения в базы данных формата Access 97 (Jet 3)."},
      {{true, "", EACCES, 0}, ReadOnlyCause::FileNotWritable, "нет прав на запись в файл «Склад 数据.mdb»."},
      {{true, "", EROFS, EROFS}, ReadOnlyCause::ReadOnlyFileSystem, "на диске, доступном только для чтения."},
      {{false, "", 0, EACCES}, ReadOnlyCause::FolderNotWritable,
       "не могут быть сохранены: нет прав на запись в папку «/данные»"},
      {{true, "", 0, 0}, ReadOnlyCause::Other, "База данных открыта только для чтения."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cause));
    EXPECT_EQ(app::CauseOf(c.facts), c.cause);
    const QString notice = app::ReadOnlyNotice(c.cause, file, QStringLiteral("Access 97 (Jet 3)"));
    if (!c.said) {
      EXPECT_TRUE(notice.isEmpty());
      continue;
    }
    EXPECT_TRUE(notice.contains(QString::fromUtf8(c.said))) << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("другая программа")));
  }
}

// An Access 97 file opens read-only because of its format: said at open, in the
// caption, and again when the grid or the SQL view tries a change.
TEST(ReadOnlyNotice, FormatSaidAtOpenAndOnRefusedChanges) {
  TABULON_REQUIRE_FIXTURE(access97, "jet3/testV1997.mdb");
  testsupport::TempDir dir;
  apptest::Window w;
  w.OpenThroughButton(apptest::ToQ(dir.copy(access97)));
  ASSERT_EQ(w.fakes.messages.messages.size(), 1u);
  const QString notice = w.fakes.messages.messages[0];
  EXPECT_TRUE(notice.contains(QStringLiteral("формата Access 97 (Jet 3)"))) << notice.toStdString();
  EXPECT_TRUE(w.form->windowTitle().endsWith(app::ReadOnlyCaptionMark()));

  w.form->SpeedButton4->click();  // the grid
  app::DataSetModel& model = w.form->GridModel();
  ASSERT_GT(model.rowCount(), 0);
  EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x"), Qt::EditRole));
  ASSERT_EQ(w.fakes.messages.exceptions.size(), 1u);
  EXPECT_EQ(w.fakes.messages.exceptions[0], notice);

  w.form->SpeedButton5->click();  // the SQL view
  w.fakes.messages.messages.clear();
  w.form->Memo1->setPlainText(QStringLiteral("DELETE FROM Table1"));
  w.form->SpeedButton6->click();
  ASSERT_EQ(w.fakes.messages.messages.size(), 1u);
  EXPECT_EQ(w.fakes.messages.messages[0], QStringLiteral("ERROR! \nОписание ошибки: ") + notice);
}

// A Jet 4 "encoded" database (pages enciphered under its database key) is written
// enciphered, so the window opens it for changes: no notice, no caption mark, and a
// change from the SQL view goes in.
TEST(ReadOnlyNotice, EncodedJet4DatabaseOpensForChanges) {
  TABULON_REQUIRE_FIXTURE(plain, "jet4/testV2000.mdb");
  testsupport::TempDir dir;
  const auto encoded = encryptiontest::EncodeJet4(dir, plain, "encoded.mdb", 0x5A17C0DEu);
  {
    apptest::Window w;
    w.OpenThroughButton(apptest::ToQ(encoded));
    EXPECT_TRUE(w.fakes.messages.messages.empty()) << w.fakes.messages.messages.front().toStdString();
    EXPECT_FALSE(w.form->windowTitle().endsWith(app::ReadOnlyCaptionMark()));
    w.form->SpeedButton5->click();  // the SQL view
    w.form->Memo1->setPlainText(QStringLiteral("UPDATE Table1 SET C = 7"));
    w.form->SpeedButton6->click();
    EXPECT_TRUE(w.fakes.messages.messages.empty()) << w.fakes.messages.messages.front().toStdString();
  }
  jet::Database::OpenOptions options;
  options.readOnly = true;
  const auto db = jet::Database::Open(encoded, options);
  const auto def = db->table(u"Table1");
  auto rows = db->scan(*def);
  int seen = 0;
  for (; rows->next(); ++seen) EXPECT_TRUE(rows->row()[2] == jet::Value{std::uint8_t(7)});
  EXPECT_GT(seen, 0);
}

}  // namespace
