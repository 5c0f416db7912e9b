#include "jet/write/row_codec.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "jet/calculated_value.h"
#include "jet/error.h"
#include "jet/format/data_page.h"
#include "jet/text_codec.h"
#include "jet/write/ace_values.h"
#include "jet/write/long_values.h"

namespace jet::write {
namespace {

std::string Utf8(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) out.push_back(char(c));
    else if (c < 0x800) { out.push_back(char(0xC0 | (c >> 6))); out.push_back(char(0x80 | (c & 0x3F))); }
    else { out.push_back(char(0xE0 | (c >> 12))); out.push_back(char(0x80 | ((c >> 6) & 0x3F))); out.push_back(char(0x80 | (c & 0x3F))); }
  }
  return out;
}

[[noreturn]] void Refuse(const LayoutColumn& c, const std::string& why, text::ErrorKind kind, std::string limit = {}) {
  throw ConstraintError("column " + Utf8(c.name) + ": " + why, kind, {Utf8(c.name), std::move(limit)});
}

// Numbers as one wide form for conversion between number types.
std::optional<long double> AsNumber(const Value& v) {
  return std::visit([](auto&& x) -> std::optional<long double> {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, bool>) return x ? -1.0L : 0.0L;
    else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> ||
                       std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> ||
                       std::is_same_v<T, double>) return (long double)x;
    else if constexpr (std::is_same_v<T, Currency>) return (long double)x.scaled / 10000.0L;
    else if constexpr (std::is_same_v<T, DateTime>) return (long double)x.days;
    else if constexpr (std::is_same_v<T, Numeric>) {
      long double m = (long double)x.magnitude;
      for (int i = 0; i < x.scale; ++i) m /= 10;
      return x.negative ? -m : m;
    } else return std::nullopt;
  }, v);
}

template <class T>
T IntegerIn(const LayoutColumn& c, long double n, long double lo, long double hi) {
  long double r = std::nearbyint(n);
  if (!(r >= lo && r <= hi)) Refuse(c, "value out of range", text::ErrorKind::Overflow);
  return T(r);
}

constexpr std::size_t kLongValueHeader = 12;

int FixedSize(ColumnType t) {
  switch (t) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: case ColumnType::Single: return 4;
    case ColumnType::Currency: case ColumnType::Double: case ColumnType::DateTime: return 8;
    case ColumnType::GUID: return 16;
    case ColumnType::Numeric: return 17;
    case ColumnType::BigInt: return kBigIntSize;
    case ColumnType::Complex: return kComplexKeySize;
    case ColumnType::ExtendedDateTime: return kExtendedDateTimeSize;
    default: return -1;
  }
}

void PutFixed(std::uint8_t* p, const LayoutColumn& c, const Value& v) {
  switch (c.type) {
    case ColumnType::Byte: p[0] = std::get<std::uint8_t>(v); break;
    case ColumnType::Integer: Put16(p, std::uint16_t(std::get<std::int16_t>(v))); break;
    case ColumnType::Long: Put32(p, std::uint32_t(std::get<std::int32_t>(v))); break;
    case ColumnType::Single: { float f = std::get<float>(v); std::memcpy(p, &f, 4); break; }
    case ColumnType::Double: { double d = std::get<double>(v); std::memcpy(p, &d, 8); break; }
    case ColumnType::DateTime: { double d = std::get<DateTime>(v).days; std::memcpy(p, &d, 8); break; }
    case ColumnType::Currency: { std::int64_t s = std::get<Currency>(v).scaled; std::memcpy(p, &s, 8); break; }
    case ColumnType::GUID: std::memcpy(p, std::get<Guid>(v).bytes.data(), 16); break;
    case ColumnType::BigInt: PutBigInt(p, std::get<Numeric>(v)); break;
    case ColumnType::Complex: Put32(p, std::uint32_t(std::get<std::int32_t>(v))); break;
    case ColumnType::ExtendedDateTime: PutExtendedDateTime(p, std::get<std::u16string>(v)); break;
    case ColumnType::Numeric: {
      const auto& n = std::get<Numeric>(v);
      p[0] = n.negative ? 0x80 : 0x00;
      // Four 32-bit words, most significant first, each little-endian.
      for (int w = 0; w < 4; ++w) Put32(p + 1 + 4 * w, std::uint32_t(n.magnitude >> (32 * (3 - w))));
      break;
    }
    default: break;
  }
}

Value GetFixed(const std::uint8_t* p, const LayoutColumn& c) {
  switch (c.type) {
    case ColumnType::Byte: return p[0];
    case ColumnType::Integer: return std::int16_t(Get16(p));
    case ColumnType::Long: return std::int32_t(Get32(p));
    case ColumnType::Single: { float f; std::memcpy(&f, p, 4); return f; }
    case ColumnType::Double: { double d; std::memcpy(&d, p, 8); return d; }
    case ColumnType::DateTime: { double d; std::memcpy(&d, p, 8); return DateTime{d}; }
    case ColumnType::Currency: { std::int64_t s; std::memcpy(&s, p, 8); return Currency{s}; }
    case ColumnType::GUID: { Guid g; std::memcpy(g.bytes.data(), p, 16); return g; }
    case ColumnType::BigInt: {
      std::uint64_t v = 0;
      for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
      return BigIntValue(static_cast<std::int64_t>(v));
    }
    case ColumnType::Complex: return std::int32_t(Get32(p));
    case ColumnType::ExtendedDateTime: return GetExtendedDateTime(p);
    case ColumnType::Numeric: {
      Numeric n;
      n.negative = (p[0] & 0x80) != 0;
      for (int w = 0; w < 4; ++w) n.magnitude = (n.magnitude << 32) | Get32(p + 1 + 4 * w);
      n.precision = std::uint8_t(c.misc & 0xFF);
      n.scale = std::uint8_t(c.misc >> 8);
      return n;
    }
    default: return std::monostate{};
  }
}

}  // namespace

std::u16string DecodeText(std::span<const std::uint8_t> b) {
  std::u16string s;
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    bool compressed = true;
    for (std::size_t i = 2; i < b.size();) {
      if (b[i] == 0) { compressed = !compressed; ++i; continue; }
      if (compressed) { s.push_back(char16_t(b[i])); ++i; }
      else if (i + 1 < b.size()) { s.push_back(char16_t(Get16(&b[i]))); i += 2; }
      else break;
    }
    return s;
  }
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(char16_t(Get16(&b[i])));
  return s;
}

ByteVec EncodeText(std::u16string_view text, bool compress) {
  if (BeginsWithMarker(text)) return EncodeMarkedText(text);
  ByteVec out;
  bool simple = compress && !text.empty() && text.size() <= 1024;
  for (char16_t c : text) if (c == 0 || c > 0xFF) simple = false;
  if (simple) {
    out.reserve(text.size() + 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    for (char16_t c : text) out.push_back(std::uint8_t(c));
    return out;
  }
  out.resize(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) Put16(&out[2 * i], text[i]);
  return out;
}

Value CoerceToColumn(const LayoutColumn& c, Value v) {
  if (IsNull(v)) return v;
  if (c.resultType) return CoerceToColumn(c.asValued(), std::move(v));
  if (c.calculated() && c.type == ColumnType::Numeric) return CoerceCalculatedDecimal(c, v);
  auto number = AsNumber(v);
  switch (c.type) {
    case ColumnType::Boolean:
      if (auto* b = std::get_if<bool>(&v)) return *b;
      if (number) return *number != 0;
      break;
    case ColumnType::Byte:
      if (number) return IntegerIn<std::uint8_t>(c, *number, 0, 255);
      break;
    case ColumnType::Integer:
      if (number) return IntegerIn<std::int16_t>(c, *number, -32768, 32767);
      break;
    case ColumnType::Long:
      if (number) return IntegerIn<std::int32_t>(c, *number, -2147483648.0L, 2147483647.0L);
      break;
    case ColumnType::Single:
      if (number) return float(*number);
      break;
    case ColumnType::Double:
      if (number) return double(*number);
      break;
    case ColumnType::DateTime:
      if (number) return DateTime{double(*number)};
      break;
    case ColumnType::Currency:
      if (auto* cur = std::get_if<Currency>(&v)) return *cur;
      if (number) {
        long double s = std::nearbyint(*number * 10000.0L);
        if (!(s >= -9.2e18L && s <= 9.2e18L)) Refuse(c, "value out of range", text::ErrorKind::Overflow);
        return Currency{std::int64_t(s)};
      }
      break;
    case ColumnType::Numeric: {
      // Places past the column's scale are cut off; more digits than its precision
      // is an overflow, never a wrapped value.
      const std::uint8_t precision = std::uint8_t(c.misc & 0xFF), scale = std::uint8_t(c.misc >> 8);
      unsigned __int128 limit = 1;
      for (int i = 0; i < precision && i < 38; ++i) limit *= 10;
      const auto overflow = [&] { Refuse(c, "overflow: the value needs more than " + std::to_string(precision) + " digits", text::ErrorKind::Overflow); };
      if (auto* n = std::get_if<Numeric>(&v)) {
        Numeric r = *n;
        while (r.scale < scale) {
          if (r.magnitude >= limit) overflow();
          r.magnitude *= 10;
          ++r.scale;
        }
        while (r.scale > scale) { r.magnitude /= 10; --r.scale; }
        if (r.magnitude >= limit) overflow();
        r.precision = precision;
        r.negative = r.negative && r.magnitude != 0;
        return r;
      }
      if (number) {
        Numeric r;
        r.precision = precision;
        r.scale = scale;
        long double m = std::fabs(*number);
        for (int i = 0; i < r.scale; ++i) m *= 10;
        m = std::trunc(m);
        if (!(m < static_cast<long double>(limit))) overflow();
        r.magnitude = (unsigned __int128)m;
        r.negative = *number < 0 && r.magnitude != 0;
        return r;
      }
      break;
    }
    case ColumnType::GUID:
      if (std::holds_alternative<Guid>(v)) return v;
      break;
    case ColumnType::BigInt:
      return CoerceBigInt(c, v);
    case ColumnType::ExtendedDateTime:
      return CoerceExtendedDateTime(c, v);
    case ColumnType::Complex:
      if (std::holds_alternative<std::int32_t>(v)) return v;  // the key; the session keeps it
      break;
    case ColumnType::Text:
    case ColumnType::Memo:
      if (auto* s = std::get_if<std::u16string>(&v)) {
        // A calculated column's length counts the bytes around its stored result.
        const std::size_t bytes = c.calculated() && c.length > kCalculatedOverhead ? c.length - kCalculatedOverhead : c.length;
        if (c.type == ColumnType::Text && s->size() * 2 > bytes)
          Refuse(c, "text longer than " + std::to_string(bytes / 2) + " characters", text::ErrorKind::TextTooLong,
                 std::to_string(bytes / 2));
        if (!HasStoredForm(*s))
          Refuse(c, "a text that begins with U+FEFF cannot hold U+0000 or a character U+xx00", text::ErrorKind::Constraint);
        return v;
      }
      break;
    case ColumnType::Binary:
    case ColumnType::OLE:
      if (auto* b = std::get_if<Bytes>(&v)) {
        if (c.type == ColumnType::Binary && b->size() > c.length)
          Refuse(c, "value longer than " + std::to_string(c.length) + " bytes", text::ErrorKind::BinaryTooLong, std::to_string(c.length));
        return v;
      }
      break;
    default:
      // Kinds kept as their bytes (ACE keeps some no reader knows).
      if (std::holds_alternative<Bytes>(v)) return v;
      break;
  }
  throw ConstraintError("column " + Utf8(c.name) + ": value of the wrong type for a " + ColumnTypeName(c.type) + " column",
                        text::ErrorKind::TypeMismatch, {"", Utf8(c.name)});
}

namespace {

// A calculated column's result as stored: the result type's own bytes, wrapped.
ByteVec CalculatedResult(const LayoutColumn& column, const Value& v) {
  const LayoutColumn c = column.asValued();
  switch (c.type) {
    case ColumnType::Text:
    case ColumnType::Memo: return WrapCalculated(EncodeText(std::get<std::u16string>(v), false));
    case ColumnType::Boolean: return WrapCalculated(ByteVec{std::uint8_t(std::get<bool>(v) ? 0xFF : 0x00)});
    case ColumnType::Numeric: return WrapCalculated(EncodeCalculatedDecimal(std::get<Numeric>(v)));
    default: break;
  }
  const int size = FixedSize(c.type);
  if (size <= 0) Refuse(c, std::string("a calculated ") + ColumnTypeName(c.type) + " column is not written", text::ErrorKind::Internal);
  ByteVec payload(std::size_t(size), 0);
  PutFixed(payload.data(), c, v);
  return WrapCalculated(payload);
}

Value ReadCalculatedResult(const LayoutColumn& column, std::span<const std::uint8_t> stored) {
  const LayoutColumn c = column.asValued();
  const auto d = UnwrapCalculated(stored);
  if (c.type == ColumnType::Text || c.type == ColumnType::Memo) return DecodeText(d);
  if (d.empty()) return std::monostate{};  // no result stored
  if (c.type == ColumnType::Boolean) return d[0] != 0;
  if (c.type == ColumnType::Numeric) return DecodeCalculatedDecimal(d);
  // A Yes/No result kept in an Integer or Long column takes one byte (0xFF for True).
  if ((c.type == ColumnType::Integer || c.type == ColumnType::Long) && d.size() == 1) {
    const auto v = static_cast<std::int8_t>(d[0]);
    return c.type == ColumnType::Integer ? Value(std::int16_t{v}) : Value(std::int32_t{v});
  }
  const int size = FixedSize(c.type);
  if (size > 0 && d.size() >= std::size_t(size)) return GetFixed(d.data(), c);
  return Bytes(d.begin(), d.end());
}

}  // namespace

ByteVec EncodeRow(const TableLayout& t, std::span<const Value> values, LongValues& lv,
                  std::span<const std::optional<ByteVec>> kept) {
  const std::uint16_t columnCount = t.maxColumns;
  const int fixedSize = t.fixedSize();
  const int varCount = [&] {
    int n = 0;
    for (auto& c : t.columns) if (!c.fixed()) n = std::max(n, c.varIndex + 1);
    return n;
  }();
  ByteVec row(2 + std::size_t(fixedSize), 0);
  Put16(row.data(), columnCount);
  std::vector<std::uint8_t> mask((columnCount + 7) / 8, 0);
  auto setBit = [&](std::uint16_t n) { mask[n / 8] |= std::uint8_t(1u << (n % 8)); };
  std::vector<const LayoutColumn*> byVar(std::size_t(varCount), nullptr);
  std::vector<const Value*> varValue(std::size_t(varCount), nullptr);
  std::vector<const ByteVec*> varKept(std::size_t(varCount), nullptr);
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const auto& c = t.columns[i];
    const Value& v = values[i];
    if (c.type == ColumnType::Boolean && !c.calculated()) {
      if (!IsNull(v) && std::get<bool>(v)) setBit(c.number);
      continue;
    }
    if (IsNull(v)) continue;
    if (c.fixed()) {
      setBit(c.number);
      if (FixedSize(c.type) < 0) {  // fixed-length text or binary
        ByteVec b = c.type == ColumnType::Text ? EncodeText(std::get<std::u16string>(v), false)
                                              : std::get<Bytes>(v);
        if (c.type == ColumnType::Text)  // padded with spaces
          while (b.size() + 2 <= c.length) b.insert(b.end(), {0x20, 0x00});
        b.resize(c.length, 0);
        std::memcpy(row.data() + 2 + c.fixedOffset, b.data(), c.length);
      } else {
        PutFixed(row.data() + 2 + c.fixedOffset, c, v);
      }
    } else {
      byVar[c.varIndex] = &c;
      varValue[c.varIndex] = &v;
      if (i < kept.size() && kept[i]) varKept[c.varIndex] = &*kept[i];
    }
  }
  std::vector<std::uint16_t> offsets(std::size_t(varCount) + 1);
  for (int k = 0; k < varCount; ++k) {
    offsets[std::size_t(k)] = std::uint16_t(row.size());
    const LayoutColumn* c = byVar[std::size_t(k)];
    if (!c) continue;
    const Value& v = *varValue[std::size_t(k)];
    setBit(c->number);
    ByteVec b;
    if (const ByteVec* field = varKept[std::size_t(k)]) {
      b = *field;
    } else if (c->calculated()) {
      b = c->asValued().type == ColumnType::Memo ? lv.write(CalculatedResult(*c, v)) : CalculatedResult(*c, v);
    } else {
      switch (c->type) {
        case ColumnType::Text: b = EncodeText(std::get<std::u16string>(v), c->extFlags & column_flags::kExtCompressedUnicode); break;
        case ColumnType::Memo: b = lv.write(EncodeText(std::get<std::u16string>(v), false)); break;
        case ColumnType::OLE: b = lv.write(std::get<Bytes>(v)); break;
        default:
          if (const int size = FixedSize(c->type); size > 0) {
            // A number kept among the variable columns (ACE Decimal columns, system tables).
            b.assign(std::size_t(size), 0);
            PutFixed(b.data(), *c, v);
          } else if (auto* bytes = std::get_if<Bytes>(&v)) {
            b = *bytes;  // Binary, and kinds kept as their bytes (ACE keeps some no reader knows)
          } else {
            Refuse(*c, "unsupported variable-length type", text::ErrorKind::Internal);
          }
      }
    }
    row.insert(row.end(), b.begin(), b.end());
  }
  offsets[std::size_t(varCount)] = std::uint16_t(row.size());
  if (t.varColumnCount() > 0) {
    ByteWriter w;
    w.u16(offsets[std::size_t(varCount)]);  // end of data
    for (int k = varCount - 1; k >= 0; --k) w.u16(offsets[std::size_t(k)]);
    w.u16(std::uint16_t(varCount));
    row.insert(row.end(), w.bytes().begin(), w.bytes().end());
  }
  row.insert(row.end(), mask.begin(), mask.end());
  if (row.size() > kMaxRowSize) throw ConstraintError("row is too large (" + std::to_string(row.size()) + " bytes)", text::ErrorKind::RowTooLarge, std::to_string(row.size()));
  return row;
}

namespace {

struct RowParts {
  std::uint16_t columnCount = 0;
  std::span<const std::uint8_t> mask;
  std::vector<std::uint16_t> varOffsets;  // varCount + 1 entries, the last is end of data
};

RowParts SplitRow(const TableLayout& t, std::span<const std::uint8_t> row) {
  if (row.size() < 2) throw Error(text::ErrorKind::Damaged, "damaged row");
  RowParts p;
  p.columnCount = Get16(row.data());
  std::size_t maskSize = (p.columnCount + 7) / 8;
  if (row.size() < 2 + maskSize) throw Error(text::ErrorKind::Damaged, "damaged row");
  p.mask = row.subspan(row.size() - maskSize);
  if (t.varColumnCount() > 0) {
    std::size_t pos = row.size() - maskSize;
    if (pos < 4) throw Error(text::ErrorKind::Damaged, "damaged row");
    pos -= 2;
    std::uint16_t varCount = Get16(&row[pos]);
    if (pos < 2 + 2 * std::size_t(varCount)) throw Error(text::ErrorKind::Damaged, "damaged row");
    p.varOffsets.resize(std::size_t(varCount) + 1);
    // Read backwards: offsets of var columns 0..n-1, then end of data.
    for (std::uint16_t k = 0; k <= varCount; ++k) {
      pos -= 2;
      p.varOffsets[k] = Get16(&row[pos]);
    }
    for (auto o : p.varOffsets) if (o > row.size()) throw Error(text::ErrorKind::Damaged, "damaged row");
  }
  return p;
}

bool Present(const RowParts& p, std::uint16_t number) {
  if (number >= p.columnCount) return false;
  return (p.mask[number / 8] >> (number % 8)) & 1;
}

std::span<const std::uint8_t> VarBytes(const RowParts& p, std::span<const std::uint8_t> row, std::uint16_t varIndex) {
  if (std::size_t(varIndex) + 1 >= p.varOffsets.size()) return {};
  std::uint16_t a = p.varOffsets[varIndex], b = p.varOffsets[std::size_t(varIndex) + 1];
  if (a > b) throw Error(text::ErrorKind::Damaged, "damaged row");
  return row.subspan(a, std::size_t(b - a));
}

}  // namespace

std::vector<Value> DecodeRow(const TableLayout& t, std::span<const std::uint8_t> row, const LongValues& lv) {
  RowParts p = SplitRow(t, row);
  std::vector<Value> out;
  out.reserve(t.columns.size());
  for (auto& c : t.columns) {
    bool present = Present(p, c.number);
    if (c.type == ColumnType::Boolean && !c.calculated()) {
      out.emplace_back(present);
      continue;
    }
    if (!present) { out.emplace_back(std::monostate{}); continue; }
    if (c.fixed()) {
      if (std::size_t(2 + c.fixedOffset + c.length) > row.size()) throw Error(text::ErrorKind::Damaged, "damaged row");
      const std::uint8_t* at = row.data() + 2 + c.fixedOffset;
      if (FixedSize(c.type) >= 0)
        out.push_back(GetFixed(at, c));
      else if (c.type == ColumnType::Text)
        out.emplace_back(DecodeText({at, c.length}));
      else
        out.emplace_back(Bytes(at, at + c.length));
      continue;
    }
    auto b = VarBytes(p, row, c.varIndex);
    if (c.calculated()) {
      out.push_back(c.asValued().type == ColumnType::Memo ? ReadCalculatedResult(c, lv.read(b)) : ReadCalculatedResult(c, b));
      continue;
    }
    switch (c.type) {
      case ColumnType::Text: out.emplace_back(DecodeText(b)); break;
      case ColumnType::Binary: out.emplace_back(Bytes(b.begin(), b.end())); break;
      case ColumnType::Memo: { ByteVec v = lv.read(b); out.emplace_back(DecodeText(v)); break; }
      case ColumnType::OLE: out.emplace_back(lv.read(b)); break;
      default:
        // A number type kept among the variable columns (seen in system tables).
        if (FixedSize(c.type) > 0 && b.size() >= std::size_t(FixedSize(c.type)))
          out.push_back(GetFixed(b.data(), c));
        else
          out.emplace_back(Bytes(b.begin(), b.end()));
        break;
    }
  }
  return out;
}

std::vector<std::optional<ByteVec>> LongValueFieldsByColumn(const TableLayout& t, std::span<const std::uint8_t> row) {
  RowParts p = SplitRow(t, row);
  std::vector<std::optional<ByteVec>> out(t.columns.size());
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const auto& c = t.columns[i];
    if (!c.longValue() || !Present(p, c.number)) continue;
    auto b = VarBytes(p, row, c.varIndex);
    if (b.size() >= kLongValueHeader) out[i].emplace(b.begin(), b.end());
  }
  return out;
}

std::vector<ByteVec> LongValueFields(const TableLayout& t, std::span<const std::uint8_t> row) {
  std::vector<ByteVec> out;
  for (auto& field : LongValueFieldsByColumn(t, row))
    if (field) out.push_back(std::move(*field));
  return out;
}

}  // namespace jet::write
