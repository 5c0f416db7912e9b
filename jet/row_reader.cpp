#include "jet/row_reader.h"

#include <string>

#include "jet/format/data_page.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

format::RowColumn RowColumnOf(const ColumnDef& c) {
  format::RowColumn r;
  r.type = c.type;
  r.number = c.columnNumber;
  r.varIndex = c.varIndex;
  r.fixedOffset = c.fixedOffset;
  r.length = c.length;
  r.precision = c.precision;
  r.scale = c.scale;
  r.fixedLength = c.fixedLength;
  r.calculated = c.calculated;
  r.compressedText = c.compressedUnicode;
  return r;
}

}  // namespace

RowDecoder::RowDecoder(const PageFile& file, const TableDef& table)
    : columns_(format::RowColumnsOf(table.columns, RowColumnOf)),
      longValues_(file),
      reader_(file.format(), columns_, table.varColumnCount > 0, longValues_) {}

std::optional<ByteSpan> LocateRow(const PageFile& file, const TableDef& table, RowId id,
                                  PageRef& holder) {
  // An overflow row points to where the row lives; a chain longer than a few hops is damage.
  for (int hop = 0; hop < 8; ++hop) {
    holder = file.page(id.page);
    DataPage page(holder, id.page, file.layout());
    if (hop == 0 && page.owner() != table.page)
      ThrowDamaged("page " + std::to_string(id.page) + " does not belong to table " + ToUtf8(table.name));
    if (id.slot >= page.rowCount()) return std::nullopt;
    const RowSlot s = page.slot(id.slot);
    // Overflow targets carry the deleted flag: they are reached only through the pointer.
    if (s.deleted && hop == 0) return std::nullopt;
    if (s.deleted && s.end == s.start) ThrowDamaged("an overflow row points to an empty slot");
    if (!s.overflow) return page.bytes(s);
    const RowPointer next = RowPointer::FromRaw(U32(page.bytes(s), 0, "overflow row"));
    id = RowId{next.page, next.row};
  }
  ThrowDamaged("an overflow row chain is too long");
}

}  // namespace jet
