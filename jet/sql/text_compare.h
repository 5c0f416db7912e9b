#pragma once
// Names (of columns, queries, formats) match without regard to letter case (Latin,
// Cyrillic, Latin-1 letters); the Like operator matches Jet wildcards: * ? # [list]
// [!list] [a-z]. Text values compare through the JET collation in the order of the
// database's text keys (jet/text_key_order.h: CompareTexts).
#include <string>
#include <string_view>

namespace jet::sql {

// To upper case (Latin, Latin-1, Cyrillic); inline: Like and the name lookups call it per character.
inline char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  if (c == 0x491) return 0x490;
  return c;
}
// <0, 0, >0 comparing folded texts code unit by code unit.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool JetLike(std::u16string_view text, std::u16string_view pattern);

// A Like pattern looked at once, matched against many texts (a table's rows).
class LikePattern {
 public:
  explicit LikePattern(std::u16string_view pattern);
  bool matches(std::u16string_view text) const;

 private:
  bool plainRun_ = false;   // "*run*" with no wildcard in the run
  std::u16string pattern_;  // the run alone for "*run*"
};

}  // namespace jet::sql
