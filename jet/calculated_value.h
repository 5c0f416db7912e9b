#pragma once
// The stored form of a calculated column's result (ACE): 16 bytes, the length of the
// result (4 bytes), the result in its result type's own bytes, 3 bytes of padding. A
// Decimal result has a form of its own: length, scale, sign, then the magnitude in 4-
// and 8-byte little-endian groups, most significant first. Read by the row reader,
// written by the writer.
#include <cstdint>
#include <vector>

#include "jet/byte_io.h"
#include "jet/value.h"

namespace jet {

// Bytes the stored form adds to a result (a calculated column's defined length counts them).
inline constexpr std::size_t kCalculatedOverhead = 23;

ByteSpan UnwrapCalculated(ByteSpan stored);
std::vector<std::uint8_t> WrapCalculated(ByteSpan result);

// Damage (a value cut short, an impossible scale) is an error.
Numeric DecodeCalculatedDecimal(ByteSpan result);
std::vector<std::uint8_t> EncodeCalculatedDecimal(const Numeric& value);

}  // namespace jet
