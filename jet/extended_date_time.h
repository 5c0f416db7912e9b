#pragma once
// Date/Time Extended values (ACE 16 and later) as rows hold them: 19 digits of days
// since 0001-01-01, ':', 19 digits of the time of day in 100 ns units, ':', the digit
// count of the fraction ('7'), NUL padded to 42 bytes. The engine carries them as text
// "yyyy-mm-dd hh:nn:ss[.fffffff]".
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "jet/byte_io.h"

namespace jet {

inline constexpr std::size_t kExtendedDateTimeBytes = 42;
using ExtendedDateTimeBytes = std::array<std::uint8_t, kExtendedDateTimeBytes>;

// The text of a stored value; damage (a non-digit, a value out of range) is an error.
std::u16string DecodeExtendedDateTime(ByteSpan stored);
// The stored form of a text "yyyy-mm-dd[ hh:nn:ss[.f...]]" (up to seven places);
// nullopt when the text is no such date.
std::optional<ExtendedDateTimeBytes> EncodeExtendedDateTime(std::u16string_view text);
// The stored form of an OLE date (Date/Time); nullopt when it is out of range.
std::optional<ExtendedDateTimeBytes> ExtendedFromOleDate(double days);

}  // namespace jet
