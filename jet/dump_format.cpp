/*
 * Writes tables as lines of tab-separated UTF-8 text, appended to a string the caller owns: a
 * table name, its columns, its rows and a row count. Values are formatted by the type they hold,
 * while names and text values pass through one escaping routine, so a tab or line break in the
 * data cannot pass for a separator. No state is kept between calls, so the order of the lines is
 * up to the caller.
 */
#include "jet/dump_format.h"

#include <algorithm>
#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jet/text_codec.h"
#include "text/numbers.h"

namespace jet {

namespace {

// The longest 64-bit value takes 20 characters, sign included, so the buffer cannot run out and
// the error code needs no look.
template <class Int>
void AppendInt(std::string& out, Int v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The high half of a byte comes first: 0x3F is written as 3f.
void AppendHex(std::string& out, const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
}

}  // namespace

// The order of the tests decides the name: a calculated column is reported as such whatever its
// type, and a hyperlink must be caught before the plain memo name is returned.
std::string ColumnKindName(const ColumnDef& column) {
  if (column.calculated) return std::string("Calculated(") + ColumnTypeName(column.type) + ")";
  if (column.hyperlink && column.type == ColumnType::Memo) return "Hyperlink";
  if (column.type == ColumnType::Binary && column.storedType != 0x09 && column.storedType != 0x11)
    return "Unsupported";
  if (column.type != ColumnType::Complex) return ColumnTypeName(column.type);
  switch (column.complexKind) {
    case ComplexKind::Attachment: return "Attachment";
    case ComplexKind::MultiValue: return "MultiValue";
    case ComplexKind::VersionHistory: return "VersionHistory";
    case ComplexKind::Unknown: break;
  }
  return "Complex";
}

namespace {

// A text with its escapes in UTF-8 at `p`, which has room for 3 bytes a unit; returns the
// end of what it wrote.
char* WriteDumpTextPiece(char* p, std::u16string_view text) {
  // Start of the plain units not yet written. They are converted as one run when an escape or the
  // end of the text is reached.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
#if defined(__SSE2__)
    // Eight units at a time past the ones that need no escape.
    if (i + 8 <= text.size()) {
      // The unaligned load is needed because i can stand at any unit, not just at multiples of
      // eight.
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      const __m128i escaped = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'\\')), _mm_cmpeq_epi16(units, _mm_set1_epi16(u'\t'))),
          _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'\r')), _mm_cmpeq_epi16(units, _mm_set1_epi16(u'\n'))));
      if (_mm_movemask_epi8(escaped) == 0) {
        // Seven here and one from the loop's own step make eight. A block with an escape in it
        // falls through and moves on by a single unit.
        i += 7;
        continue;
      }
    }
#endif
    const char16_t c = text[i];
    // The backslash is the highest of the four escaped units, so lower-case letters and everything
    // above them pass on the first comparison.
    if (c > u'\\' || (c != u'\\' && c != u'\t' && c != u'\r' && c != u'\n')) continue;
    // For a, tab, b: at i = 1 this writes the a, the escape adds two bytes, runStart becomes 2 and
    // the call after the loop writes the b.
    p += WriteUtf8(p, text.substr(runStart, i - runStart));
    *p++ = '\\';
    *p++ = c == u'\\' ? '\\' : c == u'\t' ? 't' : c == u'\r' ? 'r' : 'n';
    runStart = i + 1;
  }
  p += WriteUtf8(p, text.substr(runStart));
  return p;
}

}  // namespace

void AppendDumpText(std::string& out, std::u16string_view text) {
  // Pieces are made in a buffer on the stack and appended: growing `out` by the most a
  // text may take (escapes 2 bytes, other units at most 3 in UTF-8) would clear it first.
  constexpr std::size_t kPieceUnits = 1024;
  char buffer[3 * kPieceUnits];
  while (!text.empty()) {
    // A text that fits is taken whole; otherwise the piece is 1024 units, or 1023 before a split
    // pair, so each round moves forward.
    std::size_t units = std::min(text.size(), kPieceUnits);
    // A surrogate pair stays in one piece.
    if (units < text.size() && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
    out.append(buffer, WriteDumpTextPiece(buffer, text.substr(0, units)));
    text.remove_prefix(units);
  }
}

void AppendDumpValue(std::string& out, const Value& value) {
  struct Visitor {
    std::string& out;
    // Cannot be mistaken for a text of the same two characters, since a backslash in text is
    // doubled. An empty text leaves the field empty.
    void operator()(std::monostate) const { out += "\\N"; }
    void operator()(bool b) const { out.push_back(b ? '1' : '0'); }
    void operator()(std::uint8_t v) const { AppendInt(out, static_cast<unsigned>(v)); }
    void operator()(std::int16_t v) const { AppendInt(out, v); }
    void operator()(std::int32_t v) const { AppendInt(out, v); }
    void operator()(Currency c) const { out += FormatCurrency(c); }
    void operator()(float f) const { text::AppendShortestFloat(out, f); }
    void operator()(double d) const { text::AppendShortestDouble(out, d); }
    void operator()(DateTime d) const { AppendIsoDateTime(out, d); }
    void operator()(const std::u16string& s) const { AppendDumpText(out, s); }
    void operator()(const Bytes& b) const { AppendHex(out, b); }
    void operator()(const Guid& g) const { out += FormatGuid(g); }
    void operator()(const Numeric& n) const { out += FormatNumeric(n); }
  };
  std::visit(Visitor{out}, value);
}

void AppendDumpRow(std::string& out, std::span<const Value> row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    // Tabs stand only between values, so an empty row is a bare newline.
    if (i) out.push_back('\t');
    AppendDumpValue(out, row[i]);
  }
  out.push_back('\n');
}

void AppendDumpTableLine(std::string& out, std::u16string_view name) {
  out += "TABLE ";
  AppendDumpText(out, name);
  out.push_back('\n');
}

void AppendDumpColumnsLine(std::string& out, std::span<const DumpColumn> columns) {
  out += "COLUMNS";
  for (const auto& c : columns) {
    out.push_back('\t');
    AppendDumpText(out, c.name);
    out.push_back(':');
    // A caller that leaves kind empty gets the plain type name.
    out += c.kind.empty() ? std::string(ColumnTypeName(c.type)) : c.kind;
  }
  out.push_back('\n');
}

void AppendDumpColumnsLine(std::string& out, const TableDef& table) {
  std::vector<DumpColumn> columns;
  for (const auto& c : table.columns) columns.push_back({c.name, c.type, ColumnKindName(c)});
  AppendDumpColumnsLine(out, columns);
}

// The count is taken as given, not checked against the rows written.
void AppendDumpRowsLine(std::string& out, std::uint64_t rows) {
  out += "ROWS ";
  AppendInt(out, rows);
  out.push_back('\n');
}

}  // namespace jet
