#include "jet/sql/number_literal.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "jet/sql/decimal.h"
#include "jet/sql/sql_error.h"

namespace jet::sql {
namespace {

std::string Ascii(const Token& token) {
  std::string s;
  for (char16_t c : token.text) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

[[noreturn]] void OutOfRange(std::u16string_view sql, const Token& token) {
  ThrowSyntaxError(sql, token.offset, "the number " + Ascii(token) + " is out of range");
}

// Digits that carry the value: no sign, no leading zeros, no point.
int SignificantDigits(std::string_view s) {
  int digits = 0;
  bool leading = true;
  for (char c : s) {
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

double ParseDouble(std::u16string_view sql, const Token& token) {
  const std::string s = Ascii(token);
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) ThrowSyntaxError(sql, token.offset, "the number " + s + " cannot be read");
  // Past the largest Double, or so small that it keeps fewer than 15 digits.
  if (!std::isfinite(v) || errno == ERANGE || (v != 0 && std::fabs(v) < std::numeric_limits<double>::min()))
    OutOfRange(sql, token);
  return v;
}

}  // namespace

Value NumberLiteral(std::u16string_view sql, const Token& token) {
  const std::string s = Ascii(token);
  if (s.size() > 2 && s[0] == '&') {
    std::uint32_t v = 0;
    const auto [p, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
    if (ec == std::errc::result_out_of_range) OutOfRange(sql, token);
    if (v <= 0xFFFF) return static_cast<std::int32_t>(static_cast<std::int16_t>(v));
    return static_cast<std::int32_t>(v);
  }
  const bool exponent = s.find_first_of("eE") != std::string::npos;
  if (!exponent && s.find('.') == std::string::npos) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && p == s.data() + s.size() && v <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(v);
  }
  const int digits = SignificantDigits(s);
  if (!exponent && digits > 15 && digits <= Decimal::kMaxDigits) {
    const auto d = Decimal::FromText(std::string_view(s));
    if (!d) ThrowSyntaxError(sql, token.offset, "the number " + s + " cannot be read");
    return d->toNumeric(Decimal::kMaxDigits, d->scale());
  }
  return ParseDouble(sql, token);
}

double TopCount(std::u16string_view sql, const Token& token, bool percent) {
  const Value v = NumberLiteral(sql, token);
  double n = 0;
  if (const auto* i = std::get_if<std::int32_t>(&v)) n = *i;
  else if (const auto* d = std::get_if<double>(&v)) n = *d;
  else OutOfRange(sql, token);
  if (n < 0 || n > (percent ? 100.0 : 2147483647.0)) OutOfRange(sql, token);
  return n;
}

int TypeSize(std::u16string_view sql, const Token& token) {
  const std::string s = Ascii(token);
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range || (ec == std::errc() && p == s.data() + s.size() && v > 65535))
    OutOfRange(sql, token);
  if (ec != std::errc() || p != s.data() + s.size())
    ThrowSyntaxError(sql, token.offset, "a type size must be a whole number");
  return v;
}

}  // namespace jet::sql
