/*
 * Turns stored long value fields into bytes and back. A field holds a length whose top bits give
 * the kind, then either the data itself or a pointer to the row holding it or to the first of a
 * chain of rows. Reading parses the field, checks its length against what the file can hold, and
 * copies inline data, one row or a ChainWalk's pieces; ForEachLongValueRow takes the same path to
 * report rows. EncodeLongValue chooses the form by size and stores rows through the caller's
 * addRow.
 */
#include "jet/format/long_value.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "jet/error.h"
#include "jet/format/data_page.h"

namespace jet::format {

LongValueField::LongValueField(ByteSpan stored) {
  if (stored.size() < kLongValueFieldSize) ThrowDamaged("a long value field is cut short");
  length = U32(stored, 0) & kLongValueLengthMask;
  // Byte 3 is the top byte of the little-endian word that holds the length, and its two high bits
  // select the kind.
  switch (stored[3] & 0xC0) {
    case kLongValueInline:
      kind = LongValueKind::Inline;
      inlineData = Slice(stored, kLongValueFieldSize, length, "inline long value");
      return;
    case kLongValueSinglePage: kind = LongValueKind::SinglePage; break;
    case 0: kind = LongValueKind::Chain; break;
    default: ThrowDamaged("unknown long value kind");
  }
  first = RowPointer::FromRaw(U32(stored, 4));
}

namespace {

// A chain's rows in order, each read once: a chain that ends early or loops is damage.
class ChainWalk {
 public:
  ChainWalk(LongValueRows& rows, const LongValueField& field) : rows_(rows), next_(field.first), left_(field.length) {}
  bool done() const { return left_ == 0; }
  // The value's bytes in the next row; `at` is where that row is.
  ByteSpan step(RowPointer& at) {
    if (next_.page == 0) ThrowDamaged("a long value chain ends early");
    // A row with nothing after its pointer takes no bytes from left_, so the count alone would not
    // end a loop; the set of visited pointers does.
    if (!seen_.insert(next_.raw()).second) ThrowDamaged("a long value chain loops");
    at = next_;
    const ByteSpan row = rows_.row(next_);
    next_ = RowPointer::FromRaw(U32(row, 0, "long value chain"));
    // The row's first four bytes point to the next row. The last row is cut to what is left: 10
    // bytes in rows carrying 6 and 6 are taken as 6 and 4.
    const std::size_t take = std::min<std::size_t>(row.size() - 4, left_);
    left_ -= take;
    return row.subspan(4, take);
  }

 private:
  LongValueRows& rows_;
  RowPointer next_;
  std::size_t left_;
  std::unordered_set<std::uint32_t> seen_;
};

LongValueField CheckedField(LongValueRows& rows, ByteSpan stored) {
  LongValueField field(stored);
  // A value cannot be longer than the file holds: refuse before allocating.
  if (field.length > rows.maxLength()) ThrowDamaged("a long value claims " + std::to_string(field.length) + " bytes");
  return field;
}

}  // namespace

void ReadLongValueInto(LongValueRows& rows, ByteSpan stored, Bytes& out) {
  out.clear();
  const LongValueField field = CheckedField(rows, stored);
  if (field.kind == LongValueKind::Inline) {
    out.assign(field.inlineData.begin(), field.inlineData.end());
    return;
  }
  if (field.length == 0) return;
  if (field.kind == LongValueKind::SinglePage) {
    const ByteSpan data = Slice(rows.row(field.first), 0, field.length, "long value row");
    out.assign(data.begin(), data.end());
    return;
  }
  out.reserve(field.length);
  RowPointer at;
  for (ChainWalk walk(rows, field); !walk.done();) {
    const ByteSpan piece = walk.step(at);
    out.insert(out.end(), piece.begin(), piece.end());
  }
}

Bytes ReadLongValue(LongValueRows& rows, ByteSpan field) {
  Bytes out;
  ReadLongValueInto(rows, field, out);
  return out;
}

void ReadLongValueInto(const PageFile& file, ByteSpan field, Bytes& out) {
  PagerLongValueRows rows(file);
  ReadLongValueInto(rows, field, out);
}

Bytes ReadLongValue(const PageFile& file, ByteSpan field) {
  PagerLongValueRows rows(file);
  return ReadLongValue(rows, field);
}

// A chain is checked as it is walked, so `visit` may already have seen some rows when damage
// further on throws.
void ForEachLongValueRow(LongValueRows& rows, ByteSpan stored, const std::function<void(RowPointer)>& visit) {
  const LongValueField field = CheckedField(rows, stored);
  if (field.kind == LongValueKind::Inline || field.length == 0) return;
  if (field.kind == LongValueKind::SinglePage) {
    rows.row(field.first);
    visit(field.first);
    return;
  }
  RowPointer at;
  for (ChainWalk walk(rows, field); !walk.done();) {
    walk.step(at);
    visit(at);
  }
}

Bytes EncodeLongValue(ByteSpan data, const std::function<RowPointer(ByteSpan row)>& addRow) {
  // A longer length would run into the kind bits kept in the same 32-bit word.
  if (data.size() > kLongValueLengthMask)
    throw Error(text::ErrorKind::ValueTooLarge, "long value is too large");
  Bytes field(kLongValueFieldSize, 0);
  const auto length = static_cast<std::uint32_t>(data.size());
  if (data.size() <= kLongValueInlineLimit) {
    write::Put32(field.data(), length | std::uint32_t{kLongValueInline} << 24);
    field.insert(field.end(), data.begin(), data.end());
    return field;
  }
  if (data.size() <= kLongValueChunk) {
    write::Put32(field.data(), length | std::uint32_t{kLongValueSinglePage} << 24);
    write::Put32(field.data() + 4, addRow(data).raw());
    return field;
  }
  // A chain: the last piece first, so that each row can name its successor.
  const std::size_t pieces = (data.size() + kLongValueChunk - 1) / kLongValueChunk;
  std::uint32_t next = 0;
  Bytes row;
  // With 2.5 chunks there are three pieces: the half chunk at i = 2 is added first with 0 as its
  // successor, then the full ones at 1 and 0, and the field ends up pointing at piece 0.
  for (std::size_t i = pieces; i-- > 0;) {
    const ByteSpan piece = data.subspan(i * kLongValueChunk, std::min(kLongValueChunk, data.size() - i * kLongValueChunk));
    row.assign(4, 0);
    write::Put32(row.data(), next);
    row.insert(row.end(), piece.begin(), piece.end());
    next = addRow(row).raw();
  }
  // No kind bits are set, which the reader takes as a chain.
  write::Put32(field.data(), length);
  write::Put32(field.data() + 4, next);
  return field;
}

}  // namespace jet::format
