// What every handler shows, hides, enables and focuses, from each window state.
#include <functional>
#include <map>
#include <set>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

#include "app/speed_button.h"
#include "tests/app/app_fixture.h"
#include "tests/support/fixtures.h"

namespace {

using apptest::Window;
using Names = std::set<std::string>;

// The components whose visibility the handlers change.
std::map<std::string, QWidget*> Tracked(app::TForm1& f) {
  return {{"SpeedButton2", f.SpeedButton2}, {"SpeedButton3", f.SpeedButton3},
          {"SpeedButton4", f.SpeedButton4}, {"SpeedButton5", f.SpeedButton5},
          {"SpeedButton6", f.SpeedButton6}, {"SpeedButton8", f.SpeedButton8},
          {"SpeedButton9", f.SpeedButton9}, {"ComboBox1", f.ComboBox1},
          {"Edit1", f.Edit1},               {"Panel3", f.Panel3},
          {"Panel4", f.Panel4},             {"Panel5", f.Panel5}};
}

Names Shown(app::TForm1& f) {
  Names shown;
  for (const auto& [name, widget] : Tracked(f))
    if (!widget->isHidden()) shown.insert(name);
  return shown;
}

std::string FocusName(Window& w) {
  QWidget* focus = w.Focus();
  const std::map<std::string, QWidget*> named = {
      {"Memo1", w.form->Memo1}, {"Memo3", w.form->Memo3}, {"Edit1", w.form->Edit1},
      {"RE2", w.form->RE2}, {"DBGrid1", w.form->DBGrid1}};
  for (const auto& [name, widget] : named)
    if (focus == widget) return name;
  return focus ? "other" : "none";
}

enum class Start { Closed, Opened, OpenedNoTables };

struct Case {
  const char* name;
  Start start;
  std::function<void(Window&)> action;
  Names shown;
  std::string focus;          // empty: not checked
  int runButtonEnabled = -1;  // SpeedButton6 enabled afterwards: 0, 1, or -1 unchecked
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Names kOpenedToolbar = {"SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5",
                              "ComboBox1"};
Names With(Names base, std::initializer_list<std::string> more) {
  base.insert(more);
  return base;
}

class WindowStates : public ::testing::TestWithParam<Case> {};

TEST_P(WindowStates, HandlerEffects) {
  const Case& c = GetParam();
  TABULON_REQUIRE_FIXTURE(tables, "jet4/testV2000.mdb");
  TABULON_REQUIRE_FIXTURE(empty, "jet4/emptyV2000.mdb");
  testsupport::TempDir dir;
  Window w;
  if (c.start == Start::Opened) w.OpenThroughButton(apptest::ToQ(dir.copy(tables)));
  if (c.start == Start::OpenedNoTables) w.OpenThroughButton(apptest::ToQ(dir.copy(empty)));
  ASSERT_TRUE(w.fakes.messages.exceptions.empty()) << w.fakes.messages.exceptions.front().toStdString();
  w.form->SpeedButton6->setEnabled(false);  // to see who enables it

  c.action(w);

  EXPECT_TRUE(w.fakes.messages.exceptions.empty());
  EXPECT_EQ(Shown(*w.form), c.shown);
  if (!c.focus.empty()) {
    EXPECT_EQ(FocusName(w), c.focus);
  }
  if (c.runButtonEnabled >= 0) {
    EXPECT_EQ(w.form->SpeedButton6->isEnabled(), c.runButtonEnabled == 1);
  }
}

void Press(Window& w, app::TSpeedButton* b) { b->click(); }

INSTANTIATE_TEST_SUITE_P(
    Table, WindowStates,
    ::testing::Values(
        Case{"Start", Start::Closed, [](Window&) {}, {}, "", 0},
        Case{"OpenFindsTables", Start::Closed,
             [](Window& w) {
               w.OpenThroughButton(apptest::ToQ(*testsupport::Fixture("jet4/nopasswordV2000.mdb")));
             },
             With(kOpenedToolbar, {"Panel5"}), "", 1},
        Case{"OpenCancelled", Start::Closed, [](Window& w) { Press(w, w.form->SpeedButton1); }, {}, "", 1},
        Case{"OpenMissingFile", Start::Closed,
             [](Window& w) { w.OpenThroughButton(QStringLiteral("/nonexistent/x.mdb")); }, {}, "", 1},
        Case{"OpenFindsNoTables", Start::Closed,
             [](Window& w) {
               w.OpenThroughButton(apptest::ToQ(*testsupport::Fixture("jet4/emptyV2000.mdb")));
             },
             {"Panel4", "SpeedButton6"}, "Memo1", 1},
        Case{"Close", Start::Opened, [](Window& w) { Press(w, w.form->SpeedButton1); }, {}, "", 1},
        Case{"CloseFromGrid", Start::Opened,
             [](Window& w) {
               Press(w, w.form->SpeedButton4);
               Press(w, w.form->SpeedButton1);
             },
             {}, "", 1},
        Case{"PasswordOnClosed", Start::Closed, [](Window& w) { w.form->CheckBox1->click(); },
             {"Edit1"}, "Edit1", 0},
        Case{"PasswordOnOpened", Start::Opened, [](Window& w) { w.form->CheckBox1->click(); },
             With(kOpenedToolbar, {"Panel5", "Edit1"}), "Edit1", 0},
        Case{"PasswordOff", Start::Closed,
             [](Window& w) {
               w.form->CheckBox1->click();
               w.form->CheckBox1->click();
             },
             {}, "", 0},
        Case{"InformationView", Start::Opened,
             [](Window& w) {
               Press(w, w.form->SpeedButton5);
               Press(w, w.form->SpeedButton3);
             },
             With(kOpenedToolbar, {"Panel5"}), "Memo3", 0},
        Case{"GridView", Start::Opened, [](Window& w) { Press(w, w.form->SpeedButton4); },
             With(kOpenedToolbar, {"Panel3", "SpeedButton8", "SpeedButton9"}), "", 0},
        Case{"SqlView", Start::Opened, [](Window& w) { Press(w, w.form->SpeedButton5); },
             With(kOpenedToolbar, {"Panel4", "SpeedButton6"}), "Memo1", 0},
        Case{"StructureReport", Start::Opened,
             [](Window& w) {
               Press(w, w.form->SpeedButton5);
               Press(w, w.form->SpeedButton2);
             },
             With(kOpenedToolbar, {"Panel5", "SpeedButton6"}), "", 1},
        Case{"TableChangedInGrid", Start::Opened,
             [](Window& w) {
               Press(w, w.form->SpeedButton4);
               w.form->ComboBox1->setCurrentIndex(1);
               w.form->ComboBox1Change();
             },
             With(kOpenedToolbar, {"Panel3", "SpeedButton8", "SpeedButton9"}), "", 0},
        Case{"TableChangedInSql", Start::Opened,
             [](Window& w) {
               Press(w, w.form->SpeedButton5);
               w.form->Memo3->setFocus();
               w.form->ComboBox1->setCurrentIndex(1);
               w.form->ComboBox1Change();
             },
             With(kOpenedToolbar, {"Panel4", "SpeedButton6"}), "Memo1", 0},
        Case{"TableChangedInInformation", Start::Opened,
             [](Window& w) {
               w.form->ComboBox1->setCurrentIndex(1);
               w.form->ComboBox1Change();
             },
             With(kOpenedToolbar, {"Panel5"}), "Memo3", 0},
        Case{"TypedTableNameInGrid", Start::Opened,
             [](Window& w) {
               Press(w, w.form->SpeedButton4);
               w.form->ComboBox1->setEditText(QStringLiteral("NoSuchTable"));
               w.form->ComboBox1Change();
             },
             kOpenedToolbar, "", 0},
        Case{"AboutClosed", Start::Closed, [](Window& w) { Press(w, w.form->SpeedButton7); }, {}, "", 0},
        Case{"AboutOpened", Start::Opened, [](Window& w) { Press(w, w.form->SpeedButton7); },
             With(kOpenedToolbar, {"Panel5"}), "", 0},
        Case{"ResizeAndPaint", Start::Opened,
             [](Window& w) {
               w.form->resize(700, 500);
               w.form->FormPaint();
               w.form->FormResize();
             },
             With(kOpenedToolbar, {"Panel5"}), "", 0},
        Case{"NoTablesThenOpenAgain", Start::OpenedNoTables,
             [](Window& w) {
               w.OpenThroughButton(apptest::ToQ(*testsupport::Fixture("jet4/nopasswordV2000.mdb")));
             },
             With(kOpenedToolbar, {"Panel5", "SpeedButton6"}), "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
