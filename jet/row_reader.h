#pragma once
// Rows of a data page as values: the column count, the fixed part, the variable part
// with its offset table, the null mask (which also holds the Yes/No values), long
// values. Jet 4 and ACE rows keep two-byte counts and offsets; Access 97 rows one-byte
// ones, with a jump table naming the variable columns that start past each 256 bytes.
#include <optional>
#include <vector>

#include "jet/byte_io.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/schema.h"

namespace jet {

class RowDecoder {
 public:
  RowDecoder(const PageFile& file, const TableDef& table);
  // One value per table.columns entry. Error when the row is damaged.
  void decode(ByteSpan row, std::vector<Value>& out) const;
  // The value of table.columns[k] alone: a Memo or OLE value is read only when asked for.
  void decodeColumn(ByteSpan row, std::size_t k, Value& out) const;

 private:
  // Where a row's parts are: its null mask and variable offset table.
  struct Layout {
    ByteSpan row;
    std::uint16_t rowColumns = 0;
    ByteSpan mask;
    std::size_t varCount = 0;
    std::size_t varTableEnd = 0;  // position of the variable column count
    const std::uint16_t* offsets = nullptr;  // Jet 3: varCount + 1 offsets, jumps applied
    std::size_t varOffset(std::size_t i) const {
      return offsets ? offsets[i] : U16(row, varTableEnd - 2 * (i + 1), "row");
    }
  };
  Layout layoutOf(ByteSpan row) const;
  void decodeAt(const Layout& layout, std::size_t k, Value& out) const;
  Value decodeColumn(const ColumnDef& c, ByteSpan data) const;

  void jet3Offsets(Layout& l) const;

  const PageFile& file_;
  const TableDef& table_;
  mutable Bytes longValue_;  // a Memo's stored bytes, reused from row to row
  const format::FileFormat& format_;
  mutable std::vector<std::uint16_t> offsets_;  // Jet 3 offsets of the row being read
};

// The bytes of row `id` (following overflow pointers), or nullopt when it is deleted.
// `holder` keeps the page alive while the bytes are used.
std::optional<ByteSpan> LocateRow(const PageFile& file, const TableDef& table, RowId id,
                                  PageRef& holder);

// Decoders of single stored values, shared with the index reader.
Numeric DecodeNumeric(ByteSpan stored, std::uint8_t precision, std::uint8_t scale);

}  // namespace jet
