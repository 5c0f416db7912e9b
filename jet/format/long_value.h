#pragma once
// Long values (Memo and OLE): the 12-byte field in the row (the length with the kind in
// its top bits, then a row pointer) says whether the value follows the field inline,
// sits in one row of a long-value page, or runs through a chain of long-value rows, each
// starting with the pointer to the next. The same in every format version. One owner for
// both sides: the reader's pages come from the pager, the writer's from its page store,
// both through `LongValueRows`; the writer's encoder sits beside the decoder.
#include <cstdint>
#include <functional>

#include "jet/byte_io.h"
#include "jet/format/data_page.h"
#include "jet/page_file.h"
#include "jet/value.h"

namespace jet::format {

inline constexpr std::size_t kLongValueFieldSize = 12;
inline constexpr std::uint8_t kLongValueInline = 0x80;      // in the field's fourth byte
inline constexpr std::uint8_t kLongValueSinglePage = 0x40;
inline constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFF;
// What the writer makes: values up to 64 bytes inline, at most 4000 bytes per row.
inline constexpr std::size_t kLongValueInlineLimit = 64;
inline constexpr std::size_t kLongValueChunk = 4000;

enum class LongValueKind { Inline, SinglePage, Chain };

// A field as stored. Error when it is cut short or of an unknown kind.
struct LongValueField {
  LongValueKind kind = LongValueKind::Inline;
  std::uint32_t length = 0;
  RowPointer first;       // the value's (first) long-value row, unless inline
  ByteSpan inlineData;    // the value of an inline field

  explicit LongValueField(ByteSpan stored);
};

// Where the rows of long-value pages come from.
class LongValueRows {
 public:
  virtual ~LongValueRows() = default;
  // The bytes of the row `pointer` names, valid until the next call. Error when it is no
  // live row of a long-value page.
  virtual ByteSpan row(RowPointer pointer) = 0;
  // No value is longer than this (the size of the file).
  virtual std::uint64_t maxLength() const = 0;
};

// Long-value rows read through the pager.
class PagerLongValueRows final : public LongValueRows {
 public:
  explicit PagerLongValueRows(const PageFile& file) : file_(file) {}
  ByteSpan row(RowPointer pointer) override { return LongValueRow(file_, pointer, holder_); }
  std::uint64_t maxLength() const override {
    return static_cast<std::uint64_t>(file_.pageCount()) * file_.pageSize();
  }

 private:
  const PageFile& file_;
  PageRef holder_;
};

// The whole value behind `field` into `out` (reusing its storage). Error when the field
// or the rows it leads to are damaged (a length past the file, a chain that ends early
// or loops).
void ReadLongValueInto(LongValueRows& rows, ByteSpan field, Bytes& out);
Bytes ReadLongValue(LongValueRows& rows, ByteSpan field);
// The same through the pager.
void ReadLongValueInto(const PageFile& file, ByteSpan field, Bytes& out);
Bytes ReadLongValue(const PageFile& file, ByteSpan field);

// Each long-value row the value behind `field` uses (none for an inline one), in chain
// order; `visit` may change the row once it is called (its successor is read before).
void ForEachLongValueRow(LongValueRows& rows, ByteSpan field, const std::function<void(RowPointer)>& visit);

// The field for `data`: inline when short, else in one row or a chain of rows, each
// stored by `addRow`, which returns where it put it. ValueTooLarge past the format's length.
Bytes EncodeLongValue(ByteSpan data, const std::function<RowPointer(ByteSpan row)>& addRow);

}  // namespace jet::format
