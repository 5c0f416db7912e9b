#include "text/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace text {
namespace {

// Plain decimal for magnitudes from 1e-6 up to below 1e21 (what a user reads as an
// ordinary number), the shortest exponent form ("1e+21", "1e-07") outside that range.
// Either way the digits are the shortest that read back to the same value.
template <typename Float>
void AppendShortest(std::string& out, Float value) {
  char buffer[512];
  const Float magnitude = std::fabs(value);
  const bool plain = magnitude == 0 || !std::isfinite(value) ||
                     (magnitude >= static_cast<Float>(1e-6) && magnitude < static_cast<Float>(1e21));
  const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  out.append(buffer, result.ptr);
}

template <typename Float>
std::string Shortest(Float value) {
  std::string out;
  AppendShortest(out, value);
  return out;
}

}  // namespace

AnsiString IntToStr(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return AnsiString(buffer, result.ptr);
}

std::optional<std::int64_t> StrToInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN parses.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == kMin) return std::nullopt;
  return -value;
}

std::string ShortestDouble(double value) { return Shortest(value); }
std::string ShortestFloat(float value) { return Shortest(value); }
void AppendShortestDouble(std::string& out, double value) { AppendShortest(out, value); }
void AppendShortestFloat(std::string& out, float value) { AppendShortest(out, value); }

}  // namespace text
