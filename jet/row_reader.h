#pragma once
// Rows of a data page as values: the fixed part, the variable part with its Jet 4
// offset table, the null mask (which also holds the Yes/No values), long values.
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
  };
  Layout layoutOf(ByteSpan row) const;
  void decodeAt(const Layout& layout, std::size_t k, Value& out) const;
  Value decodeColumn(const ColumnDef& c, ByteSpan data) const;

  const PageFile& file_;
  const TableDef& table_;
  mutable Bytes longValue_;  // a Memo's stored bytes, reused from row to row
};

// The bytes of row `id` (following overflow pointers), or nullopt when it is deleted.
// `holder` keeps the page alive while the bytes are used.
std::optional<ByteSpan> LocateRow(const PageFile& file, const TableDef& table, RowId id,
                                  PageRef& holder);

// Decoders of single stored values, shared with the index reader.
Numeric DecodeNumeric(ByteSpan stored, std::uint8_t precision, std::uint8_t scale);

}  // namespace jet
