/*
 * Chooses the text key order from a file header and routes key making and comparison to the
 * matching encoder. Access 97 order has its own encoder; the other two share one and differ only
 * in the edition passed to it.
 */
#include "jet/text_key_order.h"

#include <algorithm>
#include <cstring>

#include "jet/general97_text_key.h"
#include "jet/general_sort_order.h"
#include "jet/general_text_key.h"
#include "jet/header.h"

namespace jet {

namespace {

general_sort_order::Edition EditionOf(TextKeyOrder order) {
  return order == TextKeyOrder::General2010 ? general_sort_order::Edition::Access2010
                                            : general_sort_order::Edition::Access2000;
}

}  // namespace

std::optional<TextKeyOrder> TextKeyOrderOf(const Header& header) {
  if (header.jet3()) {
    // Both the sort order and the code page must match, since a Jet 3 file with another code page
    // is not covered by this order.
    if (header.sortOrder == 0x409 && header.codePage == 1252) return TextKeyOrder::General97;
    return std::nullopt;
  }
  const auto edition =
      general_sort_order::EditionOf({static_cast<std::uint16_t>(header.sortOrder), header.sortOrderVersion});
  if (!edition) return std::nullopt;
  return *edition == general_sort_order::Edition::Access2010 ? TextKeyOrder::General2010 : TextKeyOrder::General;
}

void AppendTextKey(KeyBuffer& out, std::u16string_view text, bool ascending, std::size_t maxChars, TextKeyOrder order) {
  if (order == TextKeyOrder::General97) AppendGeneral97TextKey(out, text, ascending, maxChars);
  else AppendGeneralTextKey(out, text, ascending, maxChars, EditionOf(order));
}

// Access 97 texts are compared through their whole ascending keys. When one key is the beginning
// of the other, the shorter sorts first, and equal keys give 0.
int CompareTexts(std::u16string_view a, std::u16string_view b, TextKeyOrder order) {
  if (order != TextKeyOrder::General97) return CompareGeneralText(a, b, EditionOf(order));
  KeyBuffer ka, kb;
  AppendGeneral97TextKey(ka, a, true, a.size());
  AppendGeneral97TextKey(kb, b, true, b.size());
  const int r = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
  if (r != 0) return r < 0 ? -1 : 1;
  return ka.size() < kb.size() ? -1 : ka.size() > kb.size() ? 1 : 0;
}

}  // namespace jet
