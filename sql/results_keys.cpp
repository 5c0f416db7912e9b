#include "sql/results_keys.h"

#include "sql/run_sql.h"
#include "text/cp1251.h"
#include "text/replace_all.h"

namespace sql {
namespace {

constexpr const char* kEnglishUs = "00000409";
constexpr const char* kRussian = "00000419";

// Puts an English (US) layout back when the clipboard write is over, however it ends.
class LayoutSwitch {
 public:
  explicit LayoutSwitch(KeyboardLayout& layout)
      : layout_(layout), english_(layout.GetKeyboardLayoutName() == kEnglishUs) {
    if (english_) layout_.LoadKeyboardLayout(kRussian, KLF_ACTIVATE);
  }
  ~LayoutSwitch() {
    if (english_) layout_.LoadKeyboardLayout(kEnglishUs, KLF_ACTIVATE);
  }
  LayoutSwitch(const LayoutSwitch&) = delete;
  LayoutSwitch& operator=(const LayoutSwitch&) = delete;

 private:
  KeyboardLayout& layout_;
  bool english_;
};

}  // namespace

void CopyTextToClipboard(const text::AnsiString& text, Clipboard& clipboard,
                         KeyboardLayout& layout) {
  LayoutSwitch layoutSwitch(layout);
  clipboard.Open();
  try {
    clipboard.SetText(text::Cp1251ToUtf16(text));
  } catch (...) {
    clipboard.Close();
    throw;
  }
  clipboard.Close();
}

text::AnsiString ResultsAsCells(ResultsWindow& window) {
  const std::string_view mark(&kColumnMark, 1);
  text::AnsiString cells;
  const int lines = window.LineCount();
  for (int i = 0; i < lines; ++i) {
    cells += text::ReplaceAllText(window.Line(i), mark, "\t");
    cells += "\r\n";
  }
  return cells;
}

void RE2KeyDown(int& key, TShiftState shift, ResultsWindow& window, Clipboard& clipboard,
                KeyboardLayout& layout) {
  const bool ctrl = (shift & ssCtrl) != 0;
  if (ctrl && key == 67) {
    CopyTextToClipboard(window.SelText(), clipboard, layout);
    key = 0;
  }
  if (ctrl && key == 69) {
    CopyTextToClipboard(ResultsAsCells(window), clipboard, layout);
    key = 0;
  }
  if (ctrl && key == 65) {
    window.SelectAll();
    key = 0;
  }
}

}  // namespace sql
