// The row and the long value as the one owner of each encodes and decodes them: what
// the writer encodes, the reader's decoder reads back, for every column kind and text
// of many scripts; long values of every kind; damaged fields are errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/error.h"
#include "jet/format/long_value.h"
#include "jet/format/row.h"
#include "jet/text_codec.h"

namespace {

using jet::Bytes;
using jet::ByteSpan;
using jet::ColumnType;
using jet::Value;
namespace format = jet::format;

// Long-value rows kept in memory, one per page (page = position + 1).
class MemoryRows final : public format::LongValueRows {
 public:
  // Copies the bytes, so the caller may reuse its buffer. The size after the insertion serves as
  // the page number: the first row gets page 1, and page 0 never names a row.
  jet::RowPointer add(ByteSpan row) {
    rows.emplace_back(row.begin(), row.end());
    return jet::RowPointer{static_cast<std::uint32_t>(rows.size()), 0};
  }
  // Checks the pointer before subtracting 1, since page 0 would wrap around to a huge index. The
  // returned span refers to the stored bytes and holds only while that row is left unchanged.
  ByteSpan row(jet::RowPointer p) override {
    if (p.page == 0 || p.page > rows.size() || p.row != 0) jet::ThrowDamaged("no such long-value row");
    return rows[p.page - 1];
  }
  // 1048576 bytes, the upper limit against which the length claimed by a field can be checked.
  std::uint64_t maxLength() const override { return 1u << 20; }
  std::vector<Bytes> rows;
};

// Makes data in which misplaced pieces show up. The product alone would repeat every 256 bytes;
// the slowly growing quotient shifts it, so byte 0 is 0 but byte 256 is 1.
Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
  return b;
}

// Returns the field that goes into the table row; data too long to stay inline is put into rows
// through the callback.
Bytes Encode(MemoryRows& rows, ByteSpan data) {
  return format::EncodeLongValue(data, [&](ByteSpan row) { return rows.add(row); });
}

TEST(LongValueFormat, EveryKindReadsBackWhatWasWritten) {
  struct Case {
    std::size_t size;
    format::LongValueKind kind;
    std::size_t rows;
  };
  // The sizes sit on both sides of each limit: 64 bytes are the last to stay inline, 4000 the last
  // to fit a single row. For 12345 bytes, three rows of 4000 would hold only 12000, so a fourth is
  // needed.
  for (const Case& c : {Case{0, format::LongValueKind::Inline, 0}, Case{64, format::LongValueKind::Inline, 0},
                        Case{65, format::LongValueKind::SinglePage, 1}, Case{4000, format::LongValueKind::SinglePage, 1},
                        Case{4001, format::LongValueKind::Chain, 2}, Case{12345, format::LongValueKind::Chain, 4}}) {
    SCOPED_TRACE(c.size);
    MemoryRows rows;
    const Bytes data = Pattern(c.size);
    const Bytes field = Encode(rows, data);
    EXPECT_EQ(format::LongValueField(field).kind, c.kind);
    EXPECT_EQ(format::ReadLongValue(rows, field), data);
    std::size_t visited = 0;
    format::ForEachLongValueRow(rows, field, [&](jet::RowPointer) { ++visited; });
    // The walk must reach as many rows as the encoder stored; an inline value has none to visit.
    EXPECT_EQ(visited, c.rows);
    EXPECT_EQ(rows.rows.size(), c.rows);
  }
}

TEST(LongValueFormat, DamagedFieldsAreErrors) {
  struct Case {
    const char* what;
    std::function<void(Bytes& field, MemoryRows& rows)> damage;
  };
  // The field starts with the length, low byte first, and 9000 is 0x2328. Setting byte 2 to 0x7F
  // claims 8332072 bytes, above maxLength; adding 0x40 to byte 1 claims 25384, more than the rows
  // of the chain contain.
  const std::vector<Case> cases = {
      {"cut short", [](Bytes& f, MemoryRows&) { f.resize(11); }},
      {"unknown kind", [](Bytes& f, MemoryRows&) { f[3] |= 0xC0; }},
      {"longer than the file", [](Bytes& f, MemoryRows&) { f[2] = 0x7F; }},
      {"chain that loops", [](Bytes&, MemoryRows& r) { r.rows[1][0] = 2; }},  // the middle row names itself
      {"chain that ends early", [](Bytes& f, MemoryRows&) { f[1] = static_cast<std::uint8_t>(f[1] + 0x40); }},
      {"pointer to no row", [](Bytes& f, MemoryRows&) { f[5] = 0x7F; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from fresh rows and a fresh field, because the damage is done in place.
    MemoryRows rows;
    Bytes field = Encode(rows, Pattern(9000));  // rows 3, 2, 1 in chain order
    c.damage(field, rows);
    EXPECT_THROW(format::ReadLongValue(rows, field), jet::Error);
    // Walking the rows without collecting data must notice the same damage as reading the value.
    EXPECT_THROW(format::ForEachLongValueRow(rows, field, [](jet::RowPointer) {}), jet::Error);
  }
}

const format::FileFormat& Jet4() {
  static const format::FileFormat jet4(jet::FormatVersion::Jet4, 0);
  return jet4;
}

// A table of every kind: fixed columns one after another, then variable ones.
struct Table {
  std::vector<format::RowColumn> columns;
  std::size_t fixedSize = 0;
  std::uint16_t varCount = 0;

  // Numbers a column by its position and gives it its place in the row: a fixed column takes the
  // running offset, a variable one the next variable index. In EveryKind the Boolean has size 0
  // and takes no room, so Byte lands at offset 0, Integer at 1 and Long at 3.
  void add(ColumnType type, std::uint16_t size, bool fixed, bool compressed = false, bool calculated = false) {
    format::RowColumn c;
    c.type = type;
    c.number = static_cast<std::uint16_t>(columns.size());
    c.length = size;
    c.fixedLength = fixed;
    c.compressedText = compressed;
    c.calculated = calculated;
    c.precision = 18;
    c.scale = 4;
    if (fixed) {
      c.fixedOffset = static_cast<std::uint16_t>(fixedSize);
      fixedSize += size;
    } else if (type != ColumnType::Boolean) {
      c.varIndex = varCount++;
    }
    columns.push_back(c);
  }
  // Returns only the table row; long values go into rows, so decode needs the same object to find
  // them again.
  Bytes encode(const std::vector<Value>& values, MemoryRows& rows) const {
    return format::EncodeRow(Jet4(), columns, static_cast<std::uint16_t>(columns.size()), fixedSize, true,
                             values, [&](ByteSpan data) { return Encode(rows, data); });
  }
  std::vector<Value> decode(ByteSpan row, MemoryRows& rows) const {
    std::vector<Value> values;
    format::RowReader(Jet4(), columns, true, rows).decode(row, values);
    return values;
  }
  std::size_t longValueFields(ByteSpan row) const { return format::LongValueFields(row, Jet4().layout(), columns, true).size(); }
};

// The order is a contract: Values lists its values by the same positions, and later tests set
// columns 0 and 15 by index.
Table EveryKind() {
  Table t;
  t.add(ColumnType::Boolean, 0, true);
  t.add(ColumnType::Byte, 1, true);
  t.add(ColumnType::Integer, 2, true);
  t.add(ColumnType::Long, 4, true);
  t.add(ColumnType::Currency, 8, true);
  t.add(ColumnType::Single, 4, true);
  t.add(ColumnType::Double, 8, true);
  t.add(ColumnType::DateTime, 8, true);
  t.add(ColumnType::GUID, 16, true);
  t.add(ColumnType::Numeric, 17, true);
  t.add(ColumnType::BigInt, 8, true);
  t.add(ColumnType::ExtendedDateTime, 42, true);
  t.add(ColumnType::Complex, 4, true);
  t.add(ColumnType::Text, 10, true);
  t.add(ColumnType::Binary, 4, true);
  t.add(ColumnType::Text, 510, false, true);
  t.add(ColumnType::Text, 510, false, true);
  t.add(ColumnType::Text, 510, false, false);
  t.add(ColumnType::Memo, 12, false);
  t.add(ColumnType::OLE, 12, false);
  t.add(ColumnType::Binary, 255, false);
  // A calculated column is variable even for a Double, which is otherwise stored at a fixed
  // offset.
  t.add(ColumnType::Double, 31, false, false, true);
  t.add(ColumnType::Text, 533, false, false, true);
  return t;
}

// One value for each column of EveryKind, in the same order. The text goes into two variable
// columns and the calculated one, the memo into the Memo column.
std::vector<Value> Values(const std::u16string& text, const std::u16string& memo) {
  jet::Guid g;
  for (std::uint8_t i = 0; i < 16; ++i) g.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  jet::Numeric decimal;
  // This magnitude takes 97 bits, so a decoder that kept only the low 64 would fail.
  decimal.magnitude = (static_cast<unsigned __int128>(0x0123456789ABCDEFull) << 40) | 0x42;
  decimal.negative = true;
  decimal.scale = 4;
  jet::Numeric large;
  // The largest signed 64-bit integer, 19 digits long, meant for the BigInt column.
  large.magnitude = 9223372036854775807ull;
  large.precision = 19;
  return {true,
          std::uint8_t{200},
          std::int16_t{-12345},
          std::int32_t{-2000000000},
          jet::Currency{-123456789012345},
          1.5f,
          -2.25e300,
          jet::DateTime{45351.75},
          g,
          decimal,
          large,
          std::u16string(u"2024-02-29 13:45:10.1234567"),
          std::int32_t{77},
          std::u16string(u"ab"),
          Bytes{1, 2},
          std::u16string(u"Zoë Île-de-France"),
          text,
          text,
          memo,
          Pattern(5000),
          Pattern(255),
          -0.125,
          text};
}

// Gives what decoding should return for a written value, which differs only where storing changes
// it. A fixed text of 10 bytes holds five UTF-16 units, so "ab" gains three spaces. An empty
// calculated text comes back as null, while an empty text in an ordinary column stays an empty
// string.
Value Stored(const format::RowColumn& c, const Value& v) {
  if (c.type == ColumnType::Text && c.fixedLength) return std::u16string(u"ab   ");  // padded with spaces
  if (c.type == ColumnType::Binary && c.fixedLength) return Bytes{1, 2, 0, 0};
  const auto* text = std::get_if<std::u16string>(&v);
  if (c.calculated && text && text->empty()) return std::monostate{};  // no result stored
  return v;
}

TEST(RowFormat, WhatTheWriterEncodesTheReaderDecodes) {
  const Table t = EveryKind();
  const std::vector<std::u16string> texts = {
      u"",        u"Ελληνικά и русский", u"עברית", u"العربية", u"हिन्दी", u"ภาษาไทย", u"中文字符和日本語のかな",
      u"\U0001F600\U0001F680 emoji"};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(jet::ToUtf8(text));
    MemoryRows rows;
    std::u16string memo;
    // Even the empty text makes a memo of 300 characters, too long to stay inline. The Greek and
    // Russian text has 18 characters, which gives 5700 with the separators, or 11400 bytes at two
    // bytes each, and so needs a chain.
    for (int i = 0; i < 300; ++i) memo += text + u"|";
    const std::vector<Value> values = Values(text, memo);
    const Bytes row = t.encode(values, rows);
    const std::vector<Value> back = t.decode(row, rows);
    ASSERT_EQ(back.size(), values.size());
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_EQ(back[k], Stored(t.columns[k], values[k])) << "column " << k;
    EXPECT_EQ(t.longValueFields(row), 2u);  // the Memo and the OLE value
  }
}

TEST(RowFormat, NullsAndFalseTakeOnlyTheMask) {
  const Table t = EveryKind();
  MemoryRows rows;
  std::vector<Value> values(t.columns.size());
  // A Boolean is kept in its mask bit, where false and null look the same, so it reads back as
  // false. Left as null, it would make the comparison after decoding fail.
  values[0] = false;
  // With 136 bytes of fixed columns, 8 variable ones and 23 columns in all, the row comes to 2 +
  // 136 + 20 + 3 = 161 bytes.
  const Bytes row = t.encode(values, rows);
  // The count, the fixed part, an offset for every variable column (null or not), the
  // end of data and the variable count, the mask: nothing else.
  EXPECT_EQ(row.size(), 2 + t.fixedSize + 2 * (t.varCount + 2u) + (t.columns.size() + 7) / 8);
  EXPECT_EQ(t.decode(row, rows), values);
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(t.longValueFields(row), 0u);
}

TEST(RowFormat, CompressedTextWhereEveryCharacterFitsAByte) {
  const Table t = EveryKind();
  MemoryRows rows;
  std::vector<Value> values(t.columns.size());
  values[0] = false;
  values[15] = std::u16string(u"Zoë");
  const Bytes row = t.encode(values, rows);
  // The two leading bytes mark compressed text, then each character takes one byte: ë is U+00EB
  // and becomes 0xEB. Without compression the three characters would take six bytes.
  const Bytes compressed = {0xFF, 0xFE, 'Z', 'o', 0xEB};
  // Searches the whole row, so the test does not depend on where the column is placed.
  EXPECT_NE(std::search(row.begin(), row.end(), compressed.begin(), compressed.end()), row.end());
}

TEST(RowFormat, RowsTooLargeAndAccess97RowsAreRefused) {
  Table t;
  for (int i = 0; i < 3; ++i) t.add(ColumnType::Binary, 255, false);
  t.add(ColumnType::Text, 4000, false);
  // The binary values take 765 bytes and the text 3800, together more than a Jet 4 page of 4096
  // bytes. None of them is a long value, so nothing can move out of the row.
  const std::vector<Value> values = {Pattern(255), Pattern(255), Pattern(255), std::u16string(1900, u'ж')};
  MemoryRows rows;
  const auto store = [&](ByteSpan data) { return Encode(rows, data); };
  EXPECT_THROW(format::EncodeRow(Jet4(), t.columns, 4, 0, true, values, store), jet::ConstraintError);
  const format::FileFormat jet3(jet::FormatVersion::Jet3, 1252);
  // All four values are null here, so size cannot be the reason for the refusal; the file format
  // alone must cause it.
  EXPECT_THROW(format::EncodeRow(jet3, t.columns, 4, 0, true, std::vector<Value>(4), store), jet::Error);
}

}  // namespace
