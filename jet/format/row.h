#pragma once
// Rows as bytes, for every format version: the column count, the fixed part, the
// variable part, the variable offset table (end of data first, read backwards from its
// count), the count, then the null mask (one bit per column number, 1 = present; Yes/No
// values live in the mask). Jet 4 and ACE rows keep two-byte counts and offsets; Access
// 97 rows one-byte ones, with a jump table naming the variable columns that start past
// each 256 bytes. One owner for both sides: the reader's `RowDecoder` and the writer's
// session read rows through `RowReader`; the writer's `EncodeRow` sits beside it.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "jet/byte_io.h"
#include "jet/format/file_format.h"
#include "jet/format/long_value.h"
#include "jet/value.h"

namespace jet::format {

// What a row needs to know of a column.
struct RowColumn {
  ColumnType type = ColumnType::Text;  // a calculated column: the type of its results
  std::uint16_t number = 0;            // its bit in the null mask
  std::uint16_t varIndex = 0;          // its place among the variable columns
  std::uint16_t fixedOffset = 0;       // where it starts in the fixed part
  std::uint16_t length = 0;            // defined size in bytes
  std::uint8_t precision = 0;          // Decimal
  std::uint8_t scale = 0;
  bool fixedLength = false;
  bool calculated = false;             // ACE: the result behind a 20-byte header
  bool compressedText = false;         // Text written compressed where it can be
};

// The RowColumns of a table's column descriptions, each made by `describe`.
template <class Columns, class Describe>
std::vector<RowColumn> RowColumnsOf(const Columns& columns, Describe describe) {
  std::vector<RowColumn> out;
  out.reserve(columns.size());
  for (const auto& c : columns) out.push_back(describe(c));
  return out;
}

// Where one row's parts are.
struct RowParts {
  ByteSpan row;
  std::uint16_t columnCount = 0;
  ByteSpan mask;
  std::size_t varCount = 0;
  std::size_t varTableEnd = 0;             // position of the variable column count
  const std::uint16_t* offsets = nullptr;  // Jet 3: varCount + 1 offsets, jumps applied

  bool present(std::uint16_t number) const {
    return number < columnCount && (mask[number / 8] & (1u << (number % 8))) != 0;
  }
  std::size_t varOffset(std::size_t i) const {
    return offsets ? offsets[i] : U16(row, varTableEnd - 2 * (i + 1), "row");
  }
};

// Splits `row`; `jet3Offsets` keeps an Access 97 row's full offsets (reused from row to
// row). Error when the counts or the mask do not fit the row.
RowParts SplitRow(ByteSpan row, const Layout& layout, bool hasVariableColumns, std::vector<std::uint16_t>& jet3Offsets);

// The values of rows of one table, decoded in the file's format, long values read
// through `longValues`. Not shared between threads (it reuses buffers).
class RowReader {
 public:
  RowReader(const FileFormat& format, std::span<const RowColumn> columns, bool hasVariableColumns,
            LongValueRows& longValues);
  RowParts split(ByteSpan row) const { return SplitRow(row, format_.layout(), hasVariableColumns_, offsets_); }
  // The value of columns[k]; a text reuses the string `out` holds. Error when damaged.
  void decodeAt(const RowParts& parts, std::size_t k, Value& out) const;
  // One value per column.
  void decode(ByteSpan row, std::vector<Value>& out) const;

 private:
  Value decodeStored(const RowColumn& c, ByteSpan data) const;

  const FileFormat& format_;
  std::span<const RowColumn> columns_;
  bool hasVariableColumns_;
  LongValueRows& longValues_;
  std::size_t fixedStart_;
  mutable Bytes longValue_;  // a Memo's stored bytes, reused from row to row
  mutable std::vector<std::uint16_t> offsets_;
};

// Decimal's stored form: a sign byte, then four little-endian 32-bit words, most
// significant first.
Numeric DecodeNumeric(ByteSpan stored, std::uint8_t precision, std::uint8_t scale);

// Encodes a row of `columnCount` column numbers with a fixed part of `fixedSize` bytes;
// `values` are in `columns` order, each of its column's kind, long values stored through
// `storeLongValue` (which returns the field), except where `kept` (in `columns` order;
// fewer or none) gives a column's stored field to use as it is. Jet 4 and ACE rows only.
// RowTooLarge when the row does not fit a page.
Bytes EncodeRow(const FileFormat& format, std::span<const RowColumn> columns, std::uint16_t columnCount,
                std::size_t fixedSize, bool hasVariableColumns, std::span<const Value> values,
                const std::function<Bytes(ByteSpan data)>& storeLongValue,
                std::span<const std::optional<Bytes>> kept = {});

// The long-value fields a stored row holds (to free them when the row goes).
std::vector<Bytes> LongValueFields(ByteSpan row, const Layout& layout, std::span<const RowColumn> columns,
                                   bool hasVariableColumns);
// The same by column, in `columns` order (none for other columns and absent values).
std::vector<std::optional<Bytes>> LongValueFieldsByColumn(ByteSpan row, const Layout& layout,
                                                          std::span<const RowColumn> columns, bool hasVariableColumns);

}  // namespace jet::format
