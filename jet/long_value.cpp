#include "jet/long_value.h"

#include <string>
#include <unordered_set>

#include "jet/format/data_page.h"

namespace jet {

Bytes ReadLongValue(const PageFile& file, ByteSpan field) {
  Bytes out;
  ReadLongValueInto(file, field, out);
  return out;
}

void ReadLongValueInto(const PageFile& file, ByteSpan field, Bytes& out) {
  out.clear();
  if (field.size() < kLongValueFieldSize) ThrowDamaged("a long value field is cut short");
  const std::uint32_t head = U32(field, 0);
  const std::uint32_t length = head & kLongValueLengthMask;
  const std::uint8_t kind = field[3] & 0xC0;
  // A value cannot be longer than the file holds: refuse before allocating.
  if (static_cast<std::uint64_t>(length) > static_cast<std::uint64_t>(file.pageCount()) * file.pageSize())
    ThrowDamaged("a long value claims " + std::to_string(length) + " bytes");
  if (kind == kLongValueInline) {
    const ByteSpan data = Slice(field, kLongValueFieldSize, length, "inline long value");
    out.assign(data.begin(), data.end());
    return;
  }
  if (length == 0) return;
  RowPointer ptr = RowPointer::FromRaw(U32(field, 4));
  PageRef holder;
  if (kind == kLongValueSinglePage) {
    const ByteSpan row = LongValueRow(file, ptr, holder);
    const ByteSpan data = Slice(row, 0, length, "long value row");
    out.assign(data.begin(), data.end());
    return;
  }
  if (kind != 0) ThrowDamaged("unknown long value kind");
  out.reserve(length);
  std::unordered_set<std::uint32_t> seen;
  while (out.size() < length) {
    if (ptr.page == 0) ThrowDamaged("a long value chain ends early");
    if (!seen.insert(ptr.raw()).second) ThrowDamaged("a long value chain loops");
    const ByteSpan row = LongValueRow(file, ptr, holder);
    const std::uint32_t next = U32(row, 0, "long value chain");
    const std::size_t take = std::min<std::size_t>(row.size() - 4, length - out.size());
    out.insert(out.end(), row.begin() + 4, row.begin() + 4 + static_cast<std::ptrdiff_t>(take));
    ptr = RowPointer::FromRaw(next);
  }
}

}  // namespace jet
