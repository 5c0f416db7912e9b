#include "jet/row_reader.h"

#include <algorithm>
#include <string>

#include "jet/calculated_value.h"
#include "jet/extended_date_time.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value.h"
#include "jet/table_definition.h"
#include "jet/text_codec.h"

namespace jet {

RowDecoder::RowDecoder(const PageFile& file, const TableDef& table)
    : file_(file), table_(table), format_(file.format()) {}

Numeric DecodeNumeric(ByteSpan stored, std::uint8_t precision, std::uint8_t scale) {
  NeedBytes(stored, 0, 17, "numeric value");
  Numeric n;
  n.negative = stored[0] != 0;
  // Four little-endian 32-bit words, most significant word first.
  for (int w = 0; w < 4; ++w)
    n.magnitude = (n.magnitude << 32) | U32(stored, 1 + 4 * static_cast<std::size_t>(w));
  n.precision = precision;
  n.scale = scale;
  return n;
}

namespace {

// A Large Number as a Numeric of scale 0 (every 64-bit integer fits).
Numeric DecodeBigInt(ByteSpan d) {
  const auto v = static_cast<std::int64_t>(U64(d, 0, "Large Number value"));
  Numeric n;
  n.negative = v < 0;
  n.magnitude = n.negative ? static_cast<unsigned __int128>(-static_cast<__int128>(v)) : static_cast<unsigned __int128>(v);
  n.precision = 19;
  return n;
}

}  // namespace

Value RowDecoder::decodeColumn(const ColumnDef& c, ByteSpan d) const {
  if (c.calculated) {
    if (c.type == ColumnType::Memo) return format_.decodeText(UnwrapCalculated(format::ReadLongValue(file_, d)));
    d = UnwrapCalculated(d);
    if (d.empty()) return std::monostate{};  // no result stored (an error in the expression)
    if (c.type == ColumnType::Boolean) return U8(d, 0, "calculated Yes/No value") != 0;
    if (c.type == ColumnType::Numeric) return DecodeCalculatedDecimal(d);
    // A Yes/No result kept in an Integer column takes one byte (0xFF for True, read as -1).
    if ((c.type == ColumnType::Integer || c.type == ColumnType::Long) && d.size() == 1) {
      const auto v = static_cast<std::int8_t>(d[0]);
      return c.type == ColumnType::Integer ? Value(std::int16_t{v}) : Value(std::int32_t{v});
    }
  }
  switch (c.type) {
    case ColumnType::Boolean: return false;  // held in the null mask, handled by decode()
    case ColumnType::Byte: return U8(d, 0, "Byte value");
    case ColumnType::Integer: return static_cast<std::int16_t>(U16(d, 0, "Integer value"));
    case ColumnType::Long: return static_cast<std::int32_t>(U32(d, 0, "Long value"));
    case ColumnType::Currency: return Currency{static_cast<std::int64_t>(U64(d, 0, "Currency value"))};
    case ColumnType::Single: return F32(d, 0, "Single value");
    case ColumnType::Double: return F64(d, 0, "Double value");
    case ColumnType::DateTime: return DateTime{F64(d, 0, "Date/Time value")};
    case ColumnType::GUID: {
      NeedBytes(d, 0, 16, "GUID value");
      Guid g;
      std::copy_n(d.begin(), 16, g.bytes.begin());
      return g;
    }
    case ColumnType::Numeric: return DecodeNumeric(d, c.precision, c.scale);
    case ColumnType::Binary: return Bytes(d.begin(), d.end());
    case ColumnType::Text: return format_.decodeText(d);
    case ColumnType::OLE: return format::ReadLongValue(file_, d);
    case ColumnType::Memo: return format_.decodeText(format::ReadLongValue(file_, d));
    case ColumnType::Complex: return static_cast<std::int32_t>(U32(d, 0, "complex column key"));
    case ColumnType::BigInt: return DecodeBigInt(d);
    case ColumnType::ExtendedDateTime: return DecodeExtendedDateTime(d);
  }
  return std::monostate{};
}

RowDecoder::Layout RowDecoder::layoutOf(ByteSpan row) const {
  Layout l;
  l.row = row;
  const std::size_t size = row.size();
  const std::size_t countBytes = format_.layout().rowCountBytes;
  l.rowColumns = countBytes == 1 ? U8(row, 0, "row") : U16(row, 0, "row");
  const std::size_t maskSize = (l.rowColumns + 7u) / 8u;
  if (countBytes + maskSize > size) ThrowDamaged("a row is shorter than its null mask");
  l.mask = row.subspan(size - maskSize);
  l.varTableEnd = size - maskSize;  // position of the variable column count
  if (table_.varColumnCount > 0) {
    if (size < maskSize + 2 * countBytes) ThrowDamaged("a row is too short for its variable columns");
    l.varTableEnd = size - maskSize - countBytes;
    if (countBytes == 1) {
      l.varCount = row[l.varTableEnd];
      jet3Offsets(l);
    } else {
      l.varCount = U16(row, l.varTableEnd, "row");
      if (2 * (l.varCount + 1) > l.varTableEnd) ThrowDamaged("a row has an impossible variable column count");
    }
  }
  return l;
}

// Before the count: the jump table (one entry per 256 bytes of row, the last possibly
// unused), then the offsets from the first variable column on, the end of data last.
// Each jump entry names the first offset that lies past one more 256-byte boundary.
void RowDecoder::jet3Offsets(Layout& l) const {
  const std::size_t size = l.row.size();
  std::size_t jumps = (size - 1) / 256;
  if (jumps + l.varCount + 1 > l.varTableEnd) ThrowDamaged("a row has an impossible variable column count");
  const std::size_t first = l.varTableEnd - jumps - 1;  // the first offset
  if ((first - l.varCount) / 256 < jumps) --jumps;
  offsets_.resize(l.varCount + 1);
  std::size_t used = 0;
  for (std::size_t i = 0; i <= l.varCount; ++i) {
    while (used < jumps && l.row[l.varTableEnd - used - 1] == i) ++used;
    offsets_[i] = static_cast<std::uint16_t>(l.row[first - i] + 256 * used);
  }
  l.offsets = offsets_.data();
}

void RowDecoder::decodeAt(const Layout& l, std::size_t k, Value& out) const {
  const ColumnDef& c = table_.columns[k];
  const ByteSpan row = l.row;
  const bool present = c.columnNumber < l.rowColumns &&
                       (l.mask[c.columnNumber / 8] & (1u << (c.columnNumber % 8))) != 0;
  if (c.type == ColumnType::Boolean && !c.calculated) {
    out = present;
    return;
  }
  if (!present) {
    out = std::monostate{};
    return;
  }
  if (c.fixedLength) {
    const std::size_t start = format_.layout().rowCountBytes + c.fixedOffset;
    const std::size_t len = FixedSize(c.type, c.length);
    if (start + len > row.size()) ThrowDamaged("a fixed column lies outside its row");
    out = decodeColumn(c, row.subspan(start, len));
    return;
  }
  if (c.varIndex >= l.varCount) {
    out = std::monostate{};
    return;
  }
  const std::size_t start = l.varOffset(c.varIndex);
  const std::size_t end = l.varOffset(c.varIndex + 1u);
  if (start > end || end > l.varTableEnd) ThrowDamaged("a variable column lies outside its row");
  const ByteSpan data = row.subspan(start, end - start);
  if ((c.type == ColumnType::Text || c.type == ColumnType::Memo) && !c.calculated) {
    // Reuse the string of the previous row: no allocation per text cell.
    if (!std::holds_alternative<std::u16string>(out)) out = std::u16string();
    if (c.type == ColumnType::Memo) {
      format::ReadLongValueInto(file_, data, longValue_);
      format_.decodeTextInto(longValue_, std::get<std::u16string>(out));
    } else {
      format_.decodeTextInto(data, std::get<std::u16string>(out));
    }
    return;
  }
  out = decodeColumn(c, data);
}

void RowDecoder::decode(ByteSpan row, std::vector<Value>& out) const {
  const Layout l = layoutOf(row);
  out.resize(table_.columns.size());
  for (std::size_t k = 0; k < table_.columns.size(); ++k) decodeAt(l, k, out[k]);
}

void RowDecoder::decodeColumn(ByteSpan row, std::size_t k, Value& out) const {
  decodeAt(layoutOf(row), k, out);
}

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
