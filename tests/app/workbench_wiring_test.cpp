// The SQL view, the structure report and the exports as the window runs them.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

#include "app/speed_button.h"
#include "app/sql_views.h"
#include "tests/app/app_fixture.h"
#include "tests/support/fixtures.h"

namespace {

using apptest::Window;

void Key(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
         const QString& text = {}) {
  QKeyEvent event(type, key, modifiers, text);
  QApplication::sendEvent(target, &event);
}

struct OpenedWindow : Window {
  OpenedWindow() {
    auto db = testsupport::Fixture("jet4/testV2000.mdb");
    if (!db) return;
    OpenThroughButton(apptest::ToQ(dir.copy(*db)));
  }
  testsupport::TempDir dir;
};

TEST(SqlView, RunPrintsTheResultAndFocusesIt) {
  TABULON_REQUIRE_FIXTURE(db, "jet4/testV2000.mdb");
  OpenedWindow w;
  w.form->SpeedButton5->click();
  w.form->Memo1->setPlainText(QStringLiteral("SELECT *\nFROM Table1"));
  w.form->SpeedButton6->click();
  EXPECT_TRUE(w.fakes.messages.exceptions.empty());
  const QString results = w.form->RE2->toPlainText();
  EXPECT_TRUE(results.contains(QStringLiteral("Обработано записей: "))) << results.toStdString();
  EXPECT_TRUE(w.form->SpeedButton6->isEnabled());
  EXPECT_EQ(w.Focus(), w.form->RE2);
  EXPECT_EQ(w.form->Memo1->toPlainText(), QStringLiteral("SELECT *\nFROM Table1"));
}

TEST(SqlView, TheEmptyLineAfterAFinalEnterAddsNoBlank) {
  Window w;  // no database: a statement that ran would end in the error box
  w.form->RE2->setPlainText(QStringLiteral("earlier result"));
  w.form->Memo1->setPlainText(QStringLiteral("ab\n"));
  w.form->SpeedButton6->click();
  EXPECT_TRUE(w.fakes.messages.messages.empty());
  EXPECT_TRUE(w.fakes.messages.exceptions.empty());
  EXPECT_EQ(w.form->RE2->toPlainText(), QStringLiteral("earlier result"));
  w.form->Memo1->setPlainText(QStringLiteral("abc\n"));
  w.form->SpeedButton6->click();
  ASSERT_EQ(w.fakes.messages.messages.size(), 1u);
  EXPECT_TRUE(w.fakes.messages.messages[0].startsWith(QStringLiteral("ERROR! \nОписание ошибки: ")));
}

TEST(SqlView, AnEmptyHeaderLineKeepsItsPlace) {
  TABULON_REQUIRE_FIXTURE(db, "jet4/testV2000.mdb");
  OpenedWindow w;
  w.form->SpeedButton5->click();
  // One column named by a blank over empty values: the header line is empty.
  w.form->Memo1->setPlainText(QStringLiteral("SELECT TOP 2 '' AS [ ] FROM Table1"));
  w.form->SpeedButton6->click();
  ASSERT_TRUE(w.fakes.messages.messages.empty()) << w.fakes.messages.messages[0].toStdString();
  EXPECT_EQ(w.form->RE2->toPlainText(), QStringLiteral("\n- \n \n \nОбработано записей: 2"));
  Key(w.form->RE2, QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, QStringLiteral("\x05"));
  EXPECT_EQ(w.fakes.clipboard.text, QStringLiteral("\r\n- \r\n \r\n \r\nОбработано записей: 2\r\n"));
}

TEST(SqlView, KeywordsColouredWithoutUndoStepsOrCaretMoves) {
  Window w;
  QTextEdit* memo = w.form->Memo1;
  memo->setPlainText(QStringLiteral("select x from t"));
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(3);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
  const int undoSteps = memo->document()->availableUndoSteps();
  Key(memo, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  app::EditorDocument& document = w.form->Memo1Document();
  EXPECT_EQ(document.ColourAt(0), QColor(Qt::blue));
  EXPECT_EQ(document.ColourAt(7), QColor(Qt::black));
  EXPECT_EQ(document.ColourAt(9), QColor(Qt::blue));
  EXPECT_EQ(memo->document()->availableUndoSteps(), undoSteps);
  EXPECT_EQ(memo->textCursor().anchor(), 3);
  EXPECT_EQ(memo->textCursor().position(), 5);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("select x from t"));
}

// Colours move with the words as character formats do: typed text takes its
// neighbour's colour (the character before, or after at the start of a line), and the
// colours after it move along, until the next pass.
TEST(SqlView, ColoursMoveWithTheText) {
  Window w;
  QTextEdit* memo = w.form->Memo1;
  app::EditorDocument& document = w.form->Memo1Document();
  const auto colours = [&] {
    QString out;
    for (int i = 0; i < document.TextLength(); ++i) out += document.ColourAt(i) == QColor(Qt::blue) ? u'B' : u'.';
    return out;
  };
  const auto type = [&](int position, const QString& text, int removed = 0) {
    QTextCursor cursor(memo->document());
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(text);
  };
  memo->setPlainText(QStringLiteral("select x from t\nwhere y"));
  w.form->Memo1KeyUp(Qt::Key_Space, Qt::NoModifier);
  ASSERT_EQ(colours(), QStringLiteral("BBBBBB...BBBB...BBBBB.."));
  const struct {
    int position;
    const char* typed;
    int removed;
    const char* after;
  } steps[] = {
      {0, "xx", 0, "BBBBBBBB...BBBB...BBBBB.."},    // before a word at the line start
      {5, "Q", 0, "BBBBBBBBB...BBBB...BBBBB.."},    // inside a word
      {10, "a", 0, "BBBBBBBBB....BBBB...BBBBB.."},  // after a blank: black
      {15, "", 2, "BBBBBBBBB....BB...BBBBB.."},     // removed inside a word
      {20, "zz", 0, "BBBBBBBBB....BB...BBBBBBB.."}, // inside a word of the next line
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.after);
    type(s.position, QString::fromUtf8(s.typed), s.removed);
    EXPECT_EQ(colours(), QString::fromLatin1(s.after));
  }
}

TEST(ResultsWindow, KeysCopyAndRefuseTyping) {
  Window w;
  QPlainTextEdit* re2 = w.form->RE2;
  re2->setPlainText(QStringLiteral("a\u00B7b\nc\u00B7d"));
  Key(re2, QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, QStringLiteral("\x05"));
  EXPECT_EQ(w.fakes.clipboard.text, QStringLiteral("a\tb\r\nc\td\r\n"));
  Key(re2, QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
  EXPECT_EQ(re2->textCursor().selectedText().size(), 7);
  Key(re2, QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
  EXPECT_EQ(w.fakes.clipboard.text, QStringLiteral("a\u00B7b\r\nc\u00B7d"));
  Key(re2, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  EXPECT_EQ(re2->toPlainText(), QStringLiteral("a\u00B7b\nc\u00B7d"));
}

TEST(StructureReport, WritesTheReportIntoTheInformationView) {
  TABULON_REQUIRE_FIXTURE(db, "jet4/testV2000.mdb");
  OpenedWindow w;
  w.form->SpeedButton5->click();
  w.form->SpeedButton2->click();
  EXPECT_TRUE(w.fakes.messages.exceptions.empty())
      << w.fakes.messages.exceptions.front().toStdString();
  EXPECT_FALSE(w.form->Panel5->isHidden());
  EXPECT_TRUE(w.form->Memo3->toPlainText().contains(QStringLiteral("Table1")));
}

TEST(Exports, TabSeparatedFileThroughTheSaveDialog) {
  TABULON_REQUIRE_FIXTURE(db, "jet4/testV2000.mdb");
  OpenedWindow w;
  w.form->SpeedButton4->click();
  const auto out = w.dir.path() / "table1.xls";
  w.fakes.dialogs.answers.push_back(apptest::ToQ(out));
  w.form->SpeedButton9->click();
  EXPECT_TRUE(w.fakes.messages.exceptions.empty())
      << w.fakes.messages.exceptions.front().toStdString();
  ASSERT_TRUE(std::filesystem::exists(out));
  std::ifstream in(out, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_NE(content.str().find("\r\n"), std::string::npos);
  EXPECT_FALSE(w.form->DBGrid1->isHidden());  // shown again after the walk

  // A name Windows-1251 cannot spell is written under that very name.
  w.fakes.dialogs.answers.push_back(apptest::ToQ(w.dir.path()) + QStringLiteral("/caf\u00e9.xls"));
  w.form->SpeedButton9->click();
  EXPECT_TRUE(w.fakes.messages.exceptions.empty());
  std::ifstream named(w.dir.path() / "caf\xC3\xA9.xls", std::ios::binary);
  std::stringstream namedContent;
  namedContent << named.rdbuf();
  EXPECT_EQ(namedContent.str(), content.str());
  EXPECT_FALSE(std::filesystem::exists(w.dir.path() / "caf?.xls"));
  EXPECT_FALSE(w.form->DBGrid1->isHidden());
}

}  // namespace
