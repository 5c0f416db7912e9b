#include "sql/keyword_colouring.h"

#include "sql/keyword_list.h"
#include "text/cp1251.h"
#include "text/letter_case.h"

namespace sql {
namespace {

bool IsKeyword(const text::AnsiString& word) {
  const text::AnsiString upper = text::UpperCase(word);
  for (const auto& keyword : SqlKeywordList())
    if (upper == keyword) return true;
  return false;
}

}  // namespace

void ColourKeywords(TextDocument& document) {
  document.Freeze();
  document.Undo(tomSuspend);
  const std::int32_t length = document.TextLength();
  const auto range = document.Range(0, length);
  range->SetForeColor(kTextColour);

  std::int32_t wordStart = -1;
  text::AnsiString word;
  for (std::int32_t i = 0; i < length; ++i) {
    range->SetRange(i, i);
    std::int32_t code = 0;
    if (!range->GetChar(code)) code = 0;
    if (code > 32) {
      if (wordStart == -1) wordStart = i;
      word += text::Utf16CharToCp1251(static_cast<char16_t>(code));
      continue;
    }
    if (word.size() > 1 && IsKeyword(word)) {
      range->SetRange(wordStart, i);
      range->SetForeColor(kKeywordColour);
    }
    wordStart = -1;
    word.clear();
  }
  document.Undo(tomResume);
  document.Unfreeze();
}

void Memo1KeyUp(int key, TextDocument* document) {
  if (key != vkReturn && key != vkSpace) return;
  if (document) ColourKeywords(*document);
}

}  // namespace sql
