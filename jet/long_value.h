#pragma once
// Long values (Memo and OLE): the 12-byte field in the row says whether the value
// follows inline, sits in one row of a long-value page, or runs through a chain of them.
#include "jet/byte_io.h"
#include "jet/page_file.h"
#include "jet/value.h"

namespace jet {

inline constexpr std::size_t kLongValueFieldSize = 12;
inline constexpr std::uint8_t kLongValueInline = 0x80;
inline constexpr std::uint8_t kLongValueSinglePage = 0x40;
inline constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFF;

// The whole value. Error when the field or the pages it leads to are damaged.
Bytes ReadLongValue(const PageFile& file, ByteSpan field);
// The same into an existing buffer (reusing its storage).
void ReadLongValueInto(const PageFile& file, ByteSpan field, Bytes& out);

}  // namespace jet
