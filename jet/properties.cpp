#include "jet/properties.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jet/format/row.h"
#include "jet/table_definition.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

constexpr std::uint16_t kNamesChunk = 0x80;

Value PropertyValueOf(std::uint8_t type, ByteSpan d, const format::FileFormat& format) {
  switch (static_cast<ColumnType>(type)) {
    case ColumnType::Boolean: return U8(d, 0, "property") != 0;
    case ColumnType::Byte: return U8(d, 0, "property");
    case ColumnType::Integer: return static_cast<std::int16_t>(U16(d, 0, "property"));
    case ColumnType::Long: return static_cast<std::int32_t>(U32(d, 0, "property"));
    case ColumnType::Currency: return Currency{static_cast<std::int64_t>(U64(d, 0, "property"))};
    case ColumnType::Single: return F32(d, 0, "property");
    case ColumnType::Double: return F64(d, 0, "property");
    case ColumnType::DateTime: return DateTime{F64(d, 0, "property")};
    case ColumnType::Text:
    case ColumnType::Memo: return format.decodeText(d);
    case ColumnType::GUID: {
      Guid g;
      NeedBytes(d, 0, 16, "property");
      std::copy_n(d.begin(), 16, g.bytes.begin());
      return g;
    }
    case ColumnType::Numeric: return format::DecodeNumeric(d, 18, 0);
    default: return Bytes(d.begin(), d.end());
  }
}

// A calculated column is typed by its result.
void TypeByResult(ColumnDef& c) {
  const auto result = CalculatedResultType(c.properties);
  if (!result) return;
  c.type = *result;
  if (c.type == ColumnType::Numeric) c.precision = 28;
}

}  // namespace

void ApplyProperties(TableDef& table, PropertyBlob props) {
  table.properties = std::move(props.object);
  for (auto& c : table.columns) {
    if (auto p = props.byName.find(FoldName(c.name)); p != props.byName.end()) c.properties = p->second;
    if (auto r = c.properties.find(u"Required"); r != c.properties.end())
      if (const bool* b = std::get_if<bool>(&r->second)) c.nullable = !*b;
    if (c.calculated) TypeByResult(c);
  }
}

PropertyBlob ParseProperties(ByteSpan blob, const format::FileFormat& format) {
  PropertyBlob out;
  if (blob.size() < 4) return out;
  if (std::memcmp(blob.data(), "MR2", 4) != 0 && std::memcmp(blob.data(), "KKD", 4) != 0)
    ThrowDamaged("a property blob has an unknown header");
  std::vector<std::u16string> names;
  std::size_t pos = 4;
  while (pos + 6 <= blob.size()) {
    const std::uint32_t chunkLen = U32(blob, pos, "property chunk");
    const std::uint16_t type = U16(blob, pos + 4, "property chunk");
    if (chunkLen < 6 || chunkLen > blob.size() - pos) ThrowDamaged("a property chunk has a bad length");
    const ByteSpan chunk = blob.subspan(pos + 6, chunkLen - 6);
    pos += chunkLen;
    if (type == kNamesChunk) {
      std::size_t p = 0;
      while (p + 2 <= chunk.size()) {
        const std::uint16_t len = U16(chunk, p);
        names.push_back(format.decodeName(Slice(chunk, p + 2, len, "property name")));
        p += 2u + len;
      }
      continue;
    }
    if (chunk.size() < 4) continue;
    std::u16string objectName;
    const std::uint32_t headLen = U32(chunk, 0, "property block");
    if (headLen < 4 || headLen > chunk.size()) ThrowDamaged("a property block has a bad length");
    if (headLen > 6) {
      const std::uint16_t len = U16(chunk, 4, "property block");
      objectName = format.decodeName(Slice(chunk, 6, len, "property block name"));
    }
    // Block type 0 describes the object itself, the others its parts (columns).
    Properties& target = type == 0x00 ? out.object : out.byName[FoldName(objectName)];
    std::size_t p = headLen;
    while (p + 8 <= chunk.size()) {
      const std::uint16_t valLen = U16(chunk, p);
      if (valLen < 8 || valLen > chunk.size() - p) ThrowDamaged("a property value has a bad length");
      const std::uint8_t dataType = chunk[p + 3];
      const std::uint16_t nameIndex = U16(chunk, p + 4);
      const std::uint16_t dataLen = U16(chunk, p + 6);
      const ByteSpan data = Slice(chunk, p + 8, dataLen, "property value");
      if (nameIndex >= names.size()) ThrowDamaged("a property names an unknown property");
      target[names[nameIndex]] = PropertyValueOf(dataType, data, format);
      p += valLen;
    }
  }
  return out;
}

}  // namespace jet
