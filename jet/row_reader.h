#pragma once
// A table's rows as values, for the reader: the table's columns handed to the one
// owner of the row (`jet/format/row`), long values read through the pager.
#include <optional>
#include <vector>

#include "jet/byte_io.h"
#include "jet/database.h"
#include "jet/format/row.h"
#include "jet/page_file.h"
#include "jet/schema.h"

namespace jet {

class RowDecoder {
 public:
  RowDecoder(const PageFile& file, const TableDef& table);
  RowDecoder(const RowDecoder&) = delete;
  RowDecoder& operator=(const RowDecoder&) = delete;
  // One value per table.columns entry. Error when the row is damaged.
  void decode(ByteSpan row, std::vector<Value>& out) const { reader_.decode(row, out); }
  // The value of table.columns[k] alone: a Memo or OLE value is read only when asked for.
  void decodeColumn(ByteSpan row, std::size_t k, Value& out) const { reader_.decodeAt(reader_.split(row), k, out); }

 private:
  std::vector<format::RowColumn> columns_;
  mutable format::PagerLongValueRows longValues_;
  format::RowReader reader_;
};

// The bytes of row `id` (following overflow pointers), or nullopt when it is deleted.
// `holder` keeps the page alive while the bytes are used.
std::optional<ByteSpan> LocateRow(const PageFile& file, const TableDef& table, RowId id,
                                  PageRef& holder);

}  // namespace jet
