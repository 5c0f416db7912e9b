#pragma once
// The keys of the results window RE2: Ctrl+C copies the selection, Ctrl+E copies every
// line with its column marks turned into tabs, Ctrl+A selects all; typed characters
// are refused. Copies go through CopyTextToClipboard, which switches an English (US)
// keyboard layout to Russian around the clipboard write and back.
//
// How to wire (app/): implement ResultsWindow on RE2 (texts in Windows-1251; Lines are
// the document's lines without the empty one after a final line break), Clipboard on
// QGuiApplication::clipboard() (SetText places Unicode text, replacing what was there;
// throw text::Exception when the clipboard cannot be used), and KeyboardLayout with the
// desktop's active layout where it can be read (8 hex digits such as "00000409"), or a
// binding that reports an empty name and loads nothing. Call RE2KeyDown from
// keyPressEvent with the Windows key code (Qt::Key_A/C/E are 65/67/69) and swallow the
// event when the key comes back 0; call RE2KeyPress for every character typed.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/ansi_string.h"

namespace sql {

enum ShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

constexpr std::uint32_t KLF_ACTIVATE = 1;

class ResultsWindow {
 public:
  virtual ~ResultsWindow() = default;
  virtual text::AnsiString SelText() = 0;
  virtual int LineCount() = 0;
  virtual text::AnsiString Line(int index) = 0;  // from 0
  virtual void SelectAll() = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void Open() = 0;
  virtual void SetText(std::u16string_view text) = 0;
  virtual void Close() = 0;
};

class KeyboardLayout {
 public:
  virtual ~KeyboardLayout() = default;
  virtual text::AnsiString GetKeyboardLayoutName() = 0;
  virtual void LoadKeyboardLayout(const text::AnsiString& name, std::uint32_t flags) = 0;
};

// Puts `text` (Windows-1251) on the clipboard as the user sees it. With the layout
// "00000409" active, "00000419" is activated for the write and "00000409" again after
// it, also when the clipboard fails.
void CopyTextToClipboard(const text::AnsiString& text, Clipboard& clipboard,
                         KeyboardLayout& layout);

// Every line of the window with each "·" turned into a tab (at most 100 per line),
// each followed by CR LF.
text::AnsiString ResultsAsCells(ResultsWindow& window);

// Sets `key` to 0 when it ran Ctrl+C, Ctrl+E or Ctrl+A.
void RE2KeyDown(int& key, TShiftState shift, ResultsWindow& window, Clipboard& clipboard,
                KeyboardLayout& layout);

// Discards every typed character.
inline void RE2KeyPress(char16_t& key) { key = 0; }

}  // namespace sql
