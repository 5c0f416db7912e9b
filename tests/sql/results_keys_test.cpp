// The results window keys with a scripted clipboard and keyboard layout.
#include <gtest/gtest.h>

#include "sql/results_keys.h"
#include "text/cp1251.h"
#include "text/exception.h"

namespace {

struct Window : sql::ResultsWindow {
  std::vector<text::AnsiString> lines;
  text::AnsiString selection;
  bool allSelected = false;
  text::AnsiString SelText() override { return selection; }
  int LineCount() override { return static_cast<int>(lines.size()); }
  text::AnsiString Line(int i) override { return lines.at(i); }
  void SelectAll() override { allSelected = true; }
};

struct ScriptedClipboard : sql::Clipboard {
  std::u16string text = u"former";
  bool failOpen = false;
  bool failSet = false;
  std::vector<std::string> calls;
  void Open() override {
    calls.push_back("Open");
    if (failOpen) throw text::Exception("Cannot open clipboard");
  }
  void SetText(std::u16string_view t) override {
    calls.push_back("SetText");
    if (failSet) throw text::Exception("Clipboard write failed");
    text = t;
  }
  void Close() override { calls.push_back("Close"); }
};

struct ScriptedLayout : sql::KeyboardLayout {
  text::AnsiString active;
  std::vector<std::string> loads;
  explicit ScriptedLayout(text::AnsiString a) : active(std::move(a)) {}
  text::AnsiString GetKeyboardLayoutName() override { return active; }
  void LoadKeyboardLayout(const text::AnsiString& name, std::uint32_t flags) override {
    EXPECT_EQ(flags, sql::KLF_ACTIVATE);
    loads.push_back(name);
    active = name;
  }
};

constexpr int kA = 65, kC = 67, kE = 69;

TEST(CopyTextToClipboard, SwitchesAnEnglishLayoutAroundTheWriteOnly) {
  const text::AnsiString cyrillic = text::Utf8ToCp1251("Цена·12");
  {
    ScriptedClipboard clipboard;
    ScriptedLayout layout("00000409");
    sql::CopyTextToClipboard(cyrillic, clipboard, layout);
    EXPECT_EQ(clipboard.text, u"Цена·12");  // Unicode, not the bytes of the code page
    EXPECT_EQ(layout.loads, (std::vector<std::string>{"00000419", "00000409"}));
    EXPECT_EQ(clipboard.calls, (std::vector<std::string>{"Open", "SetText", "Close"}));
  }
  for (const char* other : {"00000419", "00000407", ""}) {
    ScriptedClipboard clipboard;
    ScriptedLayout layout(other);
    sql::CopyTextToClipboard("", clipboard, layout);
    EXPECT_EQ(clipboard.text, u"");  // an empty copy empties the clipboard
    EXPECT_TRUE(layout.loads.empty()) << other;
  }
}

TEST(CopyTextToClipboard, RestoresTheLayoutWhenTheClipboardFails) {
  for (const bool atOpen : {true, false}) {
    ScriptedClipboard clipboard;
    clipboard.failOpen = atOpen;
    clipboard.failSet = !atOpen;
    ScriptedLayout layout("00000409");
    EXPECT_THROW(sql::CopyTextToClipboard("x", clipboard, layout), text::Exception);
    EXPECT_EQ(layout.loads, (std::vector<std::string>{"00000419", "00000409"}));
    EXPECT_EQ(layout.active, "00000409");
    EXPECT_EQ(clipboard.text, u"former");
  }
}

TEST(RE2KeyDown, Commands) {
  Window window;
  window.lines = {"code \xB7title", "A-100\xB7Lamp ", text::Utf8ToCp1251("Обработано записей: 1")};
  window.selection = "A-100\xB7Lamp";

  struct Case {
    int key;
    sql::TShiftState shift;
    int keyAfter;
    std::u16string clipboard;  // "former" when nothing is copied
    bool selectsAll;
  };
  const Case cases[] = {
      {kC, sql::ssCtrl, 0, u"A-100·Lamp", false},
      {kC, sql::ssCtrl | sql::ssShift, 0, u"A-100·Lamp", false},
      {kC, 0, kC, u"former", false},
      {kE, sql::ssCtrl, 0, u"code \ttitle\r\nA-100\tLamp \r\nОбработано записей: 1\r\n", false},
      {kE, sql::ssAlt, kE, u"former", false},
      {kA, sql::ssCtrl, 0, u"former", true},
      {66, sql::ssCtrl, 66, u"former", false},
  };
  for (const auto& c : cases) {
    ScriptedClipboard clipboard;
    ScriptedLayout layout("00000409");
    Window w = window;
    int key = c.key;
    sql::RE2KeyDown(key, c.shift, w, clipboard, layout);
    EXPECT_EQ(key, c.keyAfter) << c.key;
    EXPECT_EQ(clipboard.text, c.clipboard) << c.key;
    EXPECT_EQ(w.allSelected, c.selectsAll) << c.key;
    EXPECT_EQ(layout.active, "00000409");
  }
}

TEST(RE2KeyDown, CtrlEEdgeCases) {
  ScriptedLayout layout("00000419");
  {  // an empty window gives an empty text
    Window empty;
    ScriptedClipboard clipboard;
    int key = kE;
    sql::RE2KeyDown(key, sql::ssCtrl, empty, clipboard, layout);
    EXPECT_EQ(clipboard.text, u"");
  }
  {  // only the first 100 marks of a line become tabs
    Window wide;
    text::AnsiString line;
    for (int i = 0; i < 120; ++i) line += "x\xB7";
    wide.lines = {line};
    ScriptedClipboard clipboard;
    int key = kE;
    sql::RE2KeyDown(key, sql::ssCtrl, wide, clipboard, layout);
    std::u16string expected;
    for (int i = 0; i < 120; ++i) expected += i < 100 ? u"x\t" : u"x·";
    EXPECT_EQ(clipboard.text, expected + u"\r\n");
  }
  EXPECT_TRUE(layout.loads.empty());
}

TEST(RE2KeyPress, DiscardsEveryCharacter) {
  for (char16_t c : {u'a', u'7', u'\r', u'\t', u'Ж', char16_t(1)}) {
    char16_t key = c;
    sql::RE2KeyPress(key);
    EXPECT_EQ(key, 0);
  }
}

}  // namespace
