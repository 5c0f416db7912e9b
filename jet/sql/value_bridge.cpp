#include "jet/sql/value_bridge.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "jet/sql/date_math.h"
#include "jet/sql/sql_error.h"
#include "jet/sql/text_compare.h"
#include "text/cp1251.h"

namespace jet::sql {
namespace {

std::u16string Ascii(const char* s) {
  std::u16string r;
  while (*s) r += static_cast<char16_t>(*s++);
  return r;
}

std::u16string Formatted(double value, int digits) {
  if (std::isnan(value)) return u"NaN";
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return Ascii(std::strcmp(buf, "-0") == 0 ? "0" : buf);
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*G", digits, value);
  std::string s = buf;
  // C writes E+20 / E-05; Jet writes E+20 / E-05 as well but without leading zeros
  const auto e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    const char sign = exp[0];
    exp = exp.substr(1);
    while (exp.size() > 2 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + sign + exp;
  }
  return Ascii(s.c_str());
}

std::optional<Decimal> DecimalKey(sqlite3_value* value) {
  if (sqlite3_value_type(value) != SQLITE_BLOB) return std::nullopt;
  return Decimal::FromKey(sqlite3_value_blob(value), static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

[[noreturn]] void Overflow(const TypeInfo& type, std::u16string_view what) {
  if (type.type == ColumnType::Numeric && type.precision > 0)
    throw SqlError(text::ErrorKind::Overflow, "Overflow: the value does not fit the precision of Decimal(" + std::to_string(type.precision) + "," +
                   std::to_string(type.scale) + ") column '" + Utf8(what) + "'");
  throw SqlError("Overflow: value out of range of " + std::string(ColumnTypeName(type.type)) + " for " + Utf8(what), text::ErrorKind::Overflow, Utf8(what));
}

std::optional<Guid> ParseGuid(std::u16string_view s) {
  if (s.size() == 38 && s.front() == u'{' && s.back() == u'}') s = s.substr(1, 36);
  if (s.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> raw{};  // in text order
  int k = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == u'-') {
      ++i;
      continue;
    }
    auto hex = [](char16_t c) -> int {
      if (c >= u'0' && c <= u'9') return c - u'0';
      if (c >= u'a' && c <= u'f') return c - u'a' + 10;
      if (c >= u'A' && c <= u'F') return c - u'A' + 10;
      return -1;
    };
    if (i + 1 >= s.size() || k >= 16) return std::nullopt;
    const int hi = hex(s[i]), lo = hex(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    raw[k++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  if (k != 16) return std::nullopt;
  Guid g;
  // Data1..3 are stored little-endian
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) g.bytes[i] = raw[order[i]];
  return g;
}

[[noreturn]] void Mismatch(sqlite3_value* value, const TypeInfo& type, std::u16string_view what) {
  std::string shown;
  if (auto t = ValueText(value)) shown = Utf8(t->substr(0, 40));
  throw SqlError(text::ErrorKind::TypeMismatch, "Type mismatch: '" + shown + "' is not a valid " + ColumnTypeName(type.type) +
                 " value for " + Utf8(what));
}

}  // namespace

std::u16string NumberToText(double value) { return Formatted(value, 15); }
std::u16string SingleToText(float value) { return Formatted(value, 7); }

double RoundHalfEven(double value, int digits) {
  const double f = std::pow(10.0, digits);
  const double x = value * f;
  double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r / f;
}

double NumericToDouble(const Numeric& n) {
  const long double v = static_cast<long double>(n.magnitude) / std::pow(10.0L, n.scale);
  return static_cast<double>(n.negative ? -v : v);
}

void SetResult(sqlite3_context* ctx, const Value& value) {
  struct Visitor {
    sqlite3_context* ctx;
    void operator()(std::monostate) const { sqlite3_result_null(ctx); }
    void operator()(bool b) const { sqlite3_result_int(ctx, b ? -1 : 0); }
    void operator()(std::uint8_t v) const { sqlite3_result_int(ctx, v); }
    void operator()(std::int16_t v) const { sqlite3_result_int(ctx, v); }
    void operator()(std::int32_t v) const { sqlite3_result_int(ctx, v); }
    void operator()(Currency c) const { SetExactResult(ctx, Decimal::FromCurrency(c)); }
    void operator()(float v) const { sqlite3_result_double(ctx, static_cast<double>(v)); }
    void operator()(double v) const { sqlite3_result_double(ctx, v); }
    void operator()(DateTime d) const { sqlite3_result_double(ctx, d.days); }
    void operator()(const std::u16string& s) const {
      sqlite3_result_text16(ctx, s.data(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
    }
    void operator()(const Bytes& b) const {
      sqlite3_result_blob(ctx, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
    void operator()(const Guid& g) const {
      const std::string s = FormatGuid(g);
      sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    void operator()(const Numeric& n) const {
      try {
        SetExactResult(ctx, Decimal::FromNumeric(n));
      } catch (const DecimalOverflow&) {  // a damaged value past 96 bits
        sqlite3_result_double(ctx, NumericToDouble(n));
      }
    }
  };
  std::visit(Visitor{ctx}, value);
}

std::optional<std::u16string> ValueText(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return NumberToText(static_cast<double>(sqlite3_value_int64(value)));
    case SQLITE_FLOAT: return NumberToText(sqlite3_value_double(value));
    case SQLITE_BLOB: {
      if (auto d = DecimalKey(value)) {
        const std::string t = d->text();
        return std::u16string(t.begin(), t.end());
      }
      const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(value));
      const int n = sqlite3_value_bytes(value);
      std::u16string s;
      for (int i = 0; i + 1 < n; i += 2) s += static_cast<char16_t>(p[i] | (p[i + 1] << 8));
      return s;
    }
    default: {
      const auto* p = static_cast<const char16_t*>(sqlite3_value_text16(value));
      const int n = sqlite3_value_bytes16(value);
      return std::u16string(p, static_cast<std::size_t>(n / 2));
    }
  }
}

std::optional<double> ParseNumber(std::u16string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
  while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
  if (b == e) return std::nullopt;
  std::string s;
  for (std::size_t i = b; i < e; ++i) {
    const char16_t c = text[i];
    if (c > 127) return std::nullopt;
    if (c == u',') continue;  // thousands separators
    s += static_cast<char>(c);
  }
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str() + 2, &end, 16);
    if (*end) return std::nullopt;
    return static_cast<double>(v);
  }
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end) return std::nullopt;
  return v;
}

std::optional<double> ValueNumber(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return sqlite3_value_double(value);
    case SQLITE_TEXT: {
      auto t = ValueText(value);
      if (auto n = ParseNumber(*t)) return n;
      if (CompareNoCase(*t, u"TRUE") == 0) return -1.0;
      if (CompareNoCase(*t, u"FALSE") == 0) return 0.0;
      return std::nullopt;
    }
    case SQLITE_BLOB:
      if (auto d = DecimalKey(value)) return d->toDouble();
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<Decimal> ExactNumber(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return Decimal::FromInteger(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return Decimal::FromDouble(sqlite3_value_double(value));
    case SQLITE_BLOB: return DecimalKey(value);
    case SQLITE_TEXT: {
      const auto t = *ValueText(value);
      if (auto d = Decimal::FromText(t)) return d;
      if (auto n = ParseNumber(t)) return Decimal::FromDouble(*n);  // thousands separators, &H
      if (CompareNoCase(t, u"TRUE") == 0) return Decimal::FromInteger(-1);
      if (CompareNoCase(t, u"FALSE") == 0) return Decimal::FromInteger(0);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

void SetExactResult(sqlite3_context* ctx, const Decimal& value) {
  const Decimal::Key key = value.key();
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

Value ToJetValue(sqlite3_value* value, const TypeInfo& type, std::u16string_view what) {
  const int kind = sqlite3_value_type(value);
  if (kind == SQLITE_NULL) return std::monostate{};
  auto number = [&]() {
    if (kind == SQLITE_BLOB && !DecimalKey(value)) Mismatch(value, type, what);
    if (auto n = ValueNumber(value)) return *n;
    if (kind == SQLITE_TEXT) {
      if (auto d = ParseDateLiteral(*ValueText(value))) return d->days;
    }
    Mismatch(value, type, what);
  };
  auto whole = [&](double lo, double hi) {
    const double v = RoundHalfEven(number());
    if (v < lo || v > hi)
      throw SqlError("Overflow: value out of range of " + std::string(ColumnTypeName(type.type)) + " for " + Utf8(what), text::ErrorKind::Overflow, Utf8(what));
    return v;
  };
  switch (type.type) {
    case ColumnType::Boolean: return number() != 0;
    case ColumnType::Byte: return static_cast<std::uint8_t>(whole(0, 255));
    case ColumnType::Integer: return static_cast<std::int16_t>(whole(-32768, 32767));
    case ColumnType::Long: return static_cast<std::int32_t>(whole(-2147483648.0, 2147483647.0));
    case ColumnType::Currency:
    case ColumnType::BigInt:
    case ColumnType::Numeric: {
      std::optional<Decimal> d;
      try {
        d = ExactNumber(value);
        if (!d && kind == SQLITE_TEXT) {
          if (auto date = ParseDateLiteral(*ValueText(value))) d = Decimal::FromDouble(date->days);
        }
        if (!d) Mismatch(value, type, what);
        if (type.type == ColumnType::Currency) return d->toCurrency();
        if (type.type == ColumnType::BigInt) return d->toNumeric(19, 0);
        if (type.precision > 0) return d->toNumeric(type.precision, type.scale);
        // a computed value: its own places, at least those of its type
        const int scale = std::max<int>(d->scale(), type.scale);
        Numeric n = d->toNumeric(Decimal::kMaxDigits + 1, d->scale());
        try {
          n = d->toNumeric(Decimal::kMaxDigits + 1, scale);
        } catch (const DecimalOverflow&) {
        }
        n.precision = Decimal::kMaxDigits;
        return n;
      } catch (const DecimalOverflow&) {
        Overflow(type, what);
      }
    }
    case ColumnType::Single: return static_cast<float>(number());
    case ColumnType::Double: return number();
    case ColumnType::DateTime: {
      if (kind == SQLITE_TEXT) {
        const auto t = *ValueText(value);
        if (auto d = ParseDateLiteral(t)) return *d;
        if (auto n = ParseNumber(t)) return DateTime{InDateRange(*n, Utf8(what))};
        Mismatch(value, type, what);
      }
      return DateTime{InDateRange(number(), Utf8(what))};
    }
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::ExtendedDateTime:
    case ColumnType::Complex: return *ValueText(value);
    case ColumnType::Binary:
    case ColumnType::OLE: {
      if (kind == SQLITE_BLOB) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
        return Bytes(p, p + sqlite3_value_bytes(value));
      }
      // text goes in as its UTF-16 bytes
      const auto t = *ValueText(value);
      Bytes b;
      for (char16_t c : t) {
        b.push_back(static_cast<std::uint8_t>(c & 0xFF));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
      }
      return b;
    }
    case ColumnType::GUID: {
      if (kind == SQLITE_TEXT) {
        if (auto g = ParseGuid(*ValueText(value))) return *g;
      }
      Mismatch(value, type, what);
    }
  }
  Mismatch(value, type, what);
}

}  // namespace jet::sql
