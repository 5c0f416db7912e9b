#pragma once
// Text in the General sort order (either edition, jet/general_sort_order.h): the byte
// form index keys hold, whose plain byte order is the order Access gives texts. Letters weigh
// before accents, letter case not at all; hyphens, apostrophes and other unprintable
// characters only after everything else; trailing spaces not at all.
#include <cstddef>
#include <string_view>

#include "jet/general_sort_order.h"
#include "jet/key_buffer.h"

namespace jet {

// Index keys hold the first 255 characters of a text.
inline constexpr std::size_t kIndexedTextChars = 255;

// Appends the key form of `text` (without the column's flag byte); descending keys
// hold the bytes inverted.
void AppendGeneralTextKey(KeyBuffer& out, std::u16string_view text, bool ascending,
                          std::size_t maxChars = kIndexedTextChars,
                          general_sort_order::Edition edition = general_sort_order::Edition::Access2000);

// <0, 0, >0 as the ascending keys of the whole texts compare.
int CompareGeneralText(std::u16string_view a, std::u16string_view b,
                       general_sort_order::Edition edition = general_sort_order::Edition::Access2000);

}  // namespace jet
