#pragma once
// Names (of columns, queries, formats) match without regard to letter case (Latin,
// Cyrillic, Latin-1 letters); the Like operator matches Jet wildcards: * ? # [list]
// [!list] [a-z]. Text values compare in the General sort order (jet/general_text_key.h)
// through the JET collation.
#include <string_view>

namespace jet::sql {

char16_t FoldCase(char16_t c);  // to upper case
// <0, 0, >0 comparing folded texts code unit by code unit.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool JetLike(std::u16string_view text, std::u16string_view pattern);

}  // namespace jet::sql
