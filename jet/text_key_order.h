#pragma once
// The sort order a file's text index keys are in, chosen from its header in one place:
// the General order in the edition the header names (Access 2000-2007, or Access 2010
// and later), or in Access 97 files the General order of Access 97. Every seek, index
// write and index check of the file makes its text keys in this order, and the SQL
// engine's JET collation orders the file's texts in it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "jet/key_buffer.h"

namespace jet {

struct Header;

enum class TextKeyOrder : std::uint8_t {
  General,      // Access 2000-2007 (1033 version 0, and 0 as some writers leave it)
  General2010,  // Access 2010 and later (1033 version 1)
  General97,    // Access 97, Western code page
};

// The order of the text keys of a file with this header; nullopt when it names a sort
// order the engine does not encode (its text indexes are read by scans, their changes refused).
std::optional<TextKeyOrder> TextKeyOrderOf(const Header& header);

// Whether the engine makes the text keys of a file with this header.
inline bool EncodesTextKeys(const Header& header) { return TextKeyOrderOf(header).has_value(); }

// Appends the key of `text` in `order` (without the column's flag byte): its first
// `maxChars` characters; descending keys hold the bytes inverted.
void AppendTextKey(KeyBuffer& out, std::u16string_view text, bool ascending, std::size_t maxChars, TextKeyOrder order);

// <0, 0, >0 as the ascending keys of the whole texts in `order` compare.
int CompareTexts(std::u16string_view a, std::u16string_view b, TextKeyOrder order);

}  // namespace jet
