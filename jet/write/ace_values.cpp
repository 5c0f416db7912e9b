#include "jet/write/ace_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "jet/error.h"
#include "jet/extended_date_time.h"
#include "jet/text_codec.h"

namespace jet::write {

namespace {

[[noreturn]] void Refuse(const LayoutColumn& c, const std::string& why) {
  throw ConstraintError("column " + ToUtf8(c.name) + ": " + why);
}

}  // namespace

Numeric BigIntValue(std::int64_t v) {
  Numeric n;
  n.negative = v < 0;
  n.magnitude = n.negative ? static_cast<unsigned __int128>(-static_cast<__int128>(v)) : static_cast<unsigned __int128>(v);
  n.precision = 19;
  n.scale = 0;
  return n;
}

Value CoerceBigInt(const LayoutColumn& c, const Value& v) {
  constexpr unsigned __int128 kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (const auto* n = std::get_if<Numeric>(&v)) {
    unsigned __int128 m = n->magnitude;
    for (int i = 0; i < n->scale; ++i) m /= 10;  // places cut off, as for Decimal columns
    if (m > kMaxPositive + (n->negative ? 1 : 0)) Refuse(c, "value out of range for a Large Number");
    return BigIntValue(n->negative ? static_cast<std::int64_t>(-static_cast<__int128>(m)) : static_cast<std::int64_t>(m));
  }
  const auto number = std::visit([](auto&& x) -> std::optional<long double> {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, bool>) return x ? -1.0L : 0.0L;
    else if constexpr (std::is_arithmetic_v<T>) return static_cast<long double>(x);
    else if constexpr (std::is_same_v<T, Currency>) return static_cast<long double>(x.scaled) / 10000.0L;
    else return std::nullopt;
  }, v);
  if (!number) Refuse(c, "value of the wrong type for a Large Number column");
  const long double r = std::nearbyint(*number);
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) Refuse(c, "value out of range for a Large Number");
  return BigIntValue(static_cast<std::int64_t>(r));
}

Value CoerceExtendedDateTime(const LayoutColumn& c, const Value& v) {
  std::optional<ExtendedDateTimeBytes> stored;
  if (const auto* d = std::get_if<DateTime>(&v)) {
    stored = ExtendedFromOleDate(d->days);
    if (!stored) Refuse(c, "date out of range for Date/Time Extended");
  } else if (const auto* s = std::get_if<std::u16string>(&v)) {
    stored = EncodeExtendedDateTime(*s);
    if (!stored) Refuse(c, "\"" + ToUtf8(*s) + "\" is no Date/Time Extended value (yyyy-mm-dd hh:nn:ss.fffffff)");
  } else {
    Refuse(c, "value of the wrong type for a Date/Time Extended column");
  }
  return DecodeExtendedDateTime(*stored);  // the text in its one form
}

Value CoerceCalculatedDecimal(const LayoutColumn& c, const Value& v) {
  constexpr int kMaxDigits = 28;
  unsigned __int128 limit = 1;
  for (int i = 0; i < kMaxDigits; ++i) limit *= 10;
  Numeric r;
  r.precision = kMaxDigits;
  if (const auto* n = std::get_if<Numeric>(&v)) {
    r = *n;
    r.precision = kMaxDigits;
  } else {
    const auto number = std::visit([](auto&& x) -> std::optional<double> {
      using T = std::decay_t<decltype(x)>;
      if constexpr (std::is_same_v<T, bool>) return x ? -1.0 : 0.0;
      else if constexpr (std::is_arithmetic_v<T>) return static_cast<double>(x);
      else if constexpr (std::is_same_v<T, Currency>) return static_cast<double>(x.scaled) / 10000.0;
      else return std::nullopt;
    }, v);
    if (!number || !std::isfinite(*number)) Refuse(c, "value of the wrong type for a Decimal result");
    // The shortest decimal that reads back as the number: its digits and exponent.
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", *number);
    for (int digits = 1; digits <= 17; ++digits) {
      std::snprintf(text, sizeof text, "%.*e", digits - 1, *number);
      if (std::strtod(text, nullptr) == *number) break;
    }
    const std::string_view t(text);
    const std::size_t e = t.find('e');
    int exponent = std::atoi(text + e + 1);
    r.negative = t[0] == '-';
    int places = 0;
    bool afterPoint = false;
    for (std::size_t i = r.negative ? 1 : 0; i < e; ++i) {
      if (t[i] == '.') { afterPoint = true; continue; }
      r.magnitude = r.magnitude * 10 + unsigned(t[i] - '0');
      if (afterPoint) ++places;
    }
    int scale = places - exponent;
    for (; scale < 0; ++scale) {
      if (r.magnitude >= limit / 10) Refuse(c, "overflow: the result needs more than 28 digits");
      r.magnitude *= 10;
    }
    r.scale = std::uint8_t(std::min(scale, 255));
  }
  while (r.scale > kMaxDigits || r.magnitude >= limit) {
    if (r.scale == 0) Refuse(c, "overflow: the result needs more than 28 digits");
    r.magnitude /= 10;  // places cut off, as Access stores them
    --r.scale;
  }
  r.negative = r.negative && r.magnitude != 0;
  return r;
}

}  // namespace jet::write
