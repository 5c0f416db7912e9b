#include "jet/table_definition.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "jet/byte_io.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

// Jet limits: 255 columns, 32 indexes per table; we allow some slack but refuse
// counts that only a damaged definition can hold.
constexpr std::uint32_t kMaxColumns = 4096;
constexpr std::uint32_t kMaxIndexes = 1024;
constexpr std::size_t kMaxDefinitionPages = 512;

std::u16string ReadName(const format::FileFormat& format, ByteSpan b, std::size_t& pos, const char* what) {
  const std::size_t lengthBytes = format.layout().nameLengthBytes;
  const std::uint16_t len = lengthBytes == 1 ? U8(b, pos, what) : U16(b, pos, what);
  const ByteSpan bytes = Slice(b, pos + lengthBytes, len, what);
  pos += lengthBytes + len;
  return format.decodeName(bytes);
}

}  // namespace

bool IsKnownColumnType(std::uint8_t code, FormatVersion version) {
  if (version >= FormatVersion::Ace12 && code >= 0x12 && code <= 0x14) return true;
  return (code >= 0x01 && code <= 0x0C) || code == 0x0F || code == 0x10;
}

ColumnType ReadableColumnType(std::uint8_t code, FormatVersion version) {
  if (IsKnownColumnType(code, version)) return static_cast<ColumnType>(code);
  // System tables use two undocumented types: 0x0D, a long binary value like OLE, and
  // 0x11, a fixed-size binary block.
  if (code == 0x0D) return ColumnType::OLE;
  if (code == 0x11) return ColumnType::Binary;
  if (version >= FormatVersion::Ace12) return ColumnType::Binary;
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", code);
  ThrowDamaged(std::string("unsupported column type ") + hex);
}

std::optional<ColumnType> CalculatedResultType(const Properties& properties) {
  const auto r = properties.find(u"ResultType");
  if (r == properties.end()) return std::nullopt;
  std::int32_t code = -1;
  if (const auto* b = std::get_if<std::uint8_t>(&r->second)) code = *b;
  if (const auto* i = std::get_if<std::int16_t>(&r->second)) code = *i;
  if (const auto* l = std::get_if<std::int32_t>(&r->second)) code = *l;
  if (code <= 0 || code > 0xFF || code == static_cast<std::int32_t>(ColumnType::Complex) ||
      !IsKnownColumnType(static_cast<std::uint8_t>(code), FormatVersion::Ace12))
    return std::nullopt;
  return static_cast<ColumnType>(code);
}

std::size_t FixedSize(ColumnType type, std::uint16_t definedLength) {
  switch (type) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 4;
    case ColumnType::Currency: return 8;
    case ColumnType::Single: return 4;
    case ColumnType::Double: return 8;
    case ColumnType::DateTime: return 8;
    case ColumnType::GUID: return 16;
    case ColumnType::Numeric: return 17;
    case ColumnType::Complex: return 4;
    case ColumnType::BigInt: return 8;
    case ColumnType::ExtendedDateTime: return 42;
    case ColumnType::Binary:
    case ColumnType::Text: return definedLength;
    case ColumnType::OLE:
    case ColumnType::Memo: return 12;
  }
  return 0;
}

std::vector<std::uint8_t> ReadDefinitionBytes(const PageFile& file, PageNumber first,
                                              std::vector<std::uint32_t>* pages) {
  std::vector<std::uint8_t> bytes;
  std::unordered_set<PageNumber> seen;
  PageNumber current = first;
  while (current != 0) {
    if (!seen.insert(current).second || seen.size() > kMaxDefinitionPages)
      ThrowDamaged("the definition of table page " + std::to_string(first) + " loops");
    const PageRef page = file.page(current);
    if ((*page)[0] != 0x02)
      ThrowDamaged("page " + std::to_string(current) + " is not a table definition page");
    if (pages) pages->push_back(current);
    if (bytes.empty()) bytes.insert(bytes.end(), page->begin(), page->end());
    else bytes.insert(bytes.end(), page->begin() + kTdefContinuationHeader, page->end());
    current = U32(*page, kTdefNextPageOffset);
  }
  return bytes;
}

TableDef ReadTableDefinition(const PageFile& file, PageNumber page, std::u16string name) {
  const format::Layout& L = file.layout();
  const FormatVersion version = L.version;
  TableDef t;
  t.name = std::move(name);
  t.page = page;
  const std::vector<std::uint8_t> bytes = ReadDefinitionBytes(file, page, &t.definitionPages);
  const ByteSpan b(bytes);
  const char* what = "table definition";

  t.rowCount = U32(b, L.tdefRowCount, what);
  t.nextAutoNumber = U32(b, L.tdefAutoNumber, what);
  t.tableType = U8(b, L.tdefTableType, what);
  t.maxColumns = U16(b, L.tdefMaxColumns, what);
  t.varColumnCount = U16(b, L.tdefVarColumns, what);
  const std::uint16_t columnCount = U16(b, L.tdefColumnCount, what);
  const std::uint32_t logicalCount = U32(b, L.tdefLogicalIndexCount, what);
  const std::uint32_t realCount = U32(b, L.tdefRealIndexCount, what);
  t.usedPagesMap = U32(b, L.tdefUsedPages, what);
  t.freePagesMap = U32(b, L.tdefFreePages, what);
  if (columnCount > kMaxColumns || logicalCount > kMaxIndexes || realCount > kMaxIndexes ||
      columnCount > t.maxColumns)
    ThrowDamaged("the definition of table page " + std::to_string(page) + " has impossible counts");

  std::size_t pos = L.tdefBlockEnd;
  t.realIndexes.resize(realCount);
  for (auto& ri : t.realIndexes) {
    ri.rowCount = U32(b, pos + 4, what);
    pos += L.tdefRealIndexHeaderSize;
  }

  const std::uint8_t textUnit = L.textInCodePage ? 1 : 2;
  std::uint16_t varSlots = 0;
  t.columns.resize(columnCount);
  for (auto& c : t.columns) {
    const ByteSpan col = Slice(b, pos, L.columnSize, what);
    const std::uint8_t type = col[0];
    c.storedType = type;
    c.type = ReadableColumnType(type, version);
    c.columnNumber = U16(col, L.columnNumber);
    c.varIndex = U16(col, L.columnVarIndex);
    const std::uint8_t flags = col[L.columnFlags];
    const std::uint8_t extFlags = L.columnExtFlags ? col[L.columnExtFlags] : 0;
    c.fixedOffset = U16(col, L.columnFixedOffset);
    c.length = U16(col, L.columnLength);
    c.textUnit = textUnit;
    if (c.type == ColumnType::Numeric) {
      c.precision = col[L.columnMisc];
      c.scale = col[L.columnMisc + 1];
    }
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo) c.collation = U16(col, L.columnSortOrder);
    c.fixedLength = (flags & kColumnFixedLength) != 0;
    c.autoNumber = (flags & kColumnAutoLong) != 0;
    c.autoGuid = (flags & kColumnAutoGuid) != 0;
    c.hyperlink = (flags & kColumnHyperlink) != 0;
    c.compressedUnicode = (extFlags & kColumnExtCompressedUnicode) != 0;
    if (version >= FormatVersion::Ace12) {
      c.calculated = (extFlags & kColumnExtCalculated) == kColumnExtCalculated;
      if (c.type == ColumnType::Complex) {
        c.complexId = static_cast<std::int32_t>(U32(col, 11));
        c.autoNumber = false;  // the flag numbers the hidden key, not a value anyone sees
      }
    }
    if (c.columnNumber >= t.maxColumns)
      ThrowDamaged("column number beyond the column count in table page " + std::to_string(page));
    if (!c.fixedLength) {
      if (c.varIndex >= kMaxColumns) ThrowDamaged("variable column slot out of range");
      varSlots = std::max<std::uint16_t>(varSlots, static_cast<std::uint16_t>(c.varIndex + 1));
    } else if (static_cast<std::size_t>(c.fixedOffset) + FixedSize(c.type, c.length) > L.pageSize) {
      ThrowDamaged("fixed column beyond the row size in table page " + std::to_string(page));
    }
    pos += L.columnSize;
  }
  const format::FileFormat& format = file.format();
  for (auto& c : t.columns) c.name = ReadName(format, b, pos, what);

  for (auto& ri : t.realIndexes) {
    const ByteSpan blk = Slice(b, pos, L.realIndexSize, what);
    for (std::size_t k = 0; k < 10; ++k) {
      const std::uint16_t colNum = U16(blk, L.realIndexColumns + 3 * k);
      if (colNum == 0xFFFF) continue;
      ri.columns.push_back({colNum, (blk[L.realIndexColumns + 2 + 3 * k] & 0x01) != 0});
    }
    ri.usedPagesMap = U32(blk, L.realIndexUsedPages);
    ri.firstPage = U32(blk, L.realIndexFirstPage);
    ri.flags = blk[L.realIndexFlags];
    pos += L.realIndexSize;
  }

  t.indexes.resize(logicalCount);
  for (auto& ix : t.indexes) {
    const ByteSpan blk = Slice(b, pos + L.logicalIndexFields, L.logicalIndexSize - L.logicalIndexFields, what);
    ix.logicalNumber = static_cast<int>(U32(blk, 0));
    ix.realNumber = static_cast<int>(U32(blk, 4));
    ix.relatedTableType = blk[8];
    ix.relatedIndex = static_cast<std::int32_t>(U32(blk, 9));
    ix.relatedTablePage = U32(blk, 13);
    ix.cascadeUpdates = blk[17] != 0;
    ix.cascadeDeletes = blk[18] != 0;
    const std::uint8_t indexType = blk[19];
    ix.primaryKey = indexType == 0x01;
    ix.foreignKey = indexType == 0x02;
    if (ix.realNumber < 0 || static_cast<std::uint32_t>(ix.realNumber) >= realCount)
      ThrowDamaged("index refers to a missing real index in table page " + std::to_string(page));
    const RealIndexDef& ri = t.realIndexes[static_cast<std::size_t>(ix.realNumber)];
    ix.columns = ri.columns;
    ix.firstPage = ri.firstPage;
    ix.unique = (ri.flags & kIndexUnique) != 0 || ix.primaryKey;
    ix.ignoreNulls = (ri.flags & kIndexIgnoreNulls) != 0;
    ix.required = (ri.flags & kIndexRequired) != 0 || ix.primaryKey;
    pos += L.logicalIndexSize;
  }
  for (auto& ix : t.indexes) ix.name = ReadName(format, b, pos, what);

  // Usage maps of long-value columns, up to a 0xFFFF column number. A definition cut
  // short here loses nothing the reader needs, so the list just ends.
  while (pos + 10 <= b.size()) {
    const std::uint16_t colNum = U16(b, pos);
    if (colNum == 0xFFFF) break;
    t.longValueMaps.push_back({colNum, U32(b, pos + 2), U32(b, pos + 6)});
    pos += 10;
    if (t.longValueMaps.size() > t.maxColumns) break;
  }

  std::stable_sort(t.columns.begin(), t.columns.end(),
                   [](const ColumnDef& a, const ColumnDef& b) { return a.columnNumber < b.columnNumber; });
  return t;
}

}  // namespace jet
