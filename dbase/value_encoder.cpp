#include "dbase/value_encoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbase/date_text.h"
#include "dbase/error.h"
#include "text/cp1251.h"
#include "text/letter_case.h"
#include "text/numbers.h"

namespace dbase {
namespace {

[[noreturn]] void Refuse(std::string_view column, const std::string& why) {
  throw Error("column \"" + text::Cp1251ToUtf8(column) + "\": " + why, text::ErrorKind::DbaseValue, text::Cp1251ToUtf8(column));
}

std::string Shown(std::string_view value) {
  constexpr std::size_t kShown = 40;
  if (value.size() <= kShown) return "\"" + text::Cp1251ToUtf8(value) + "\"";
  return "\"" + text::Cp1251ToUtf8(value.substr(0, kShown)) + "...\"";
}

// The value as text: a literal with its quotes undone, or a bare word as written.
std::string_view ValueText(const Value& value, std::string& storage) {
  if (value.kind == Value::Kind::Text && value.token.hasDoubledQuote) {
    storage = Unquote(value.token);
    return storage;
  }
  return value.token.text;
}

void RightAligned(std::string_view digits, std::span<char> slot) {
  std::fill(slot.begin(), slot.end(), ' ');
  std::memcpy(slot.data() + slot.size() - digits.size(), digits.data(), digits.size());
}

void EncodeCharacter(const Field& field, std::string_view column, std::string_view value, std::span<char> slot) {
  if (value.size() > field.width)
    Refuse(column, "the text has " + std::to_string(value.size()) + " characters, more than the column's " +
                       std::to_string(field.width));
  std::memcpy(slot.data(), value.data(), value.size());
  std::fill(slot.begin() + static_cast<std::ptrdiff_t>(value.size()), slot.end(), ' ');
}

void EncodeDate(const Field& field, std::string_view column, const Value& value, std::string_view s, std::span<char> slot) {
  if (value.kind != Value::Kind::Text) Refuse(column, Shown(s) + " is not a date");
  const auto digits = DateDigits(s);
  if (!digits) Refuse(column, Shown(s) + " is not a date (dd.mm.yyyy or yyyy-mm-dd)");
  std::memcpy(slot.data(), digits->data(), 8);
}

void EncodeLogical(std::string_view column, const Value& value, std::string_view s, std::span<char> slot) {
  if (value.kind == Value::Kind::Boolean) {
    slot[0] = value.boolean ? 'T' : 'F';
    return;
  }
  // Liberal: the words as text, and the numbers 0 (false), 1 and -1 (true).
  for (std::string_view yes : {"TRUE", "T", "YES", "Y", "1", "-1"})
    if (text::SameText(s, yes)) {
      slot[0] = 'T';
      return;
    }
  for (std::string_view no : {"FALSE", "F", "NO", "N", "0"})
    if (text::SameText(s, no)) {
      slot[0] = 'F';
      return;
    }
  Refuse(column, Shown(s) + " is not True or False");
}

void EncodeInteger(const Field& field, std::string_view column, const Value& value, std::string_view s, std::span<char> slot) {
  if (value.kind == Value::Kind::Boolean) Refuse(column, Shown(s) + " is not a whole number");
  const auto number = text::StrToInt(s);
  if (!number) Refuse(column, Shown(s) + " is not a whole number");
  const std::string digits = text::IntToStr(*number);
  if (digits.size() > field.width)
    Refuse(column, Shown(s) + " does not fit the column's " + std::to_string(field.width) + " digits");
  RightAligned(digits, slot);
}

// The shortest text that reads back to the same double; when that is wider than the
// field, the exponent form with as many digits as fit.
std::string FloatText(double number, std::size_t width) {
  std::string s = text::ShortestDouble(number);
  for (int precision = 16; s.size() > width && precision >= 0; --precision) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, number);
    s = buffer;
  }
  return s;
}

void EncodeFloat(const Field& field, std::string_view column, const Value& value, std::string_view s, std::span<char> slot) {
  std::string_view digits = s.starts_with('+') ? s.substr(1) : s;
  // from_chars would also take "inf" and "nan": demand a digit or point after the sign.
  const std::string_view unsigned_ = digits.starts_with('-') ? digits.substr(1) : digits;
  bool numeric = value.kind != Value::Kind::Boolean && !unsigned_.empty() &&
                 ((unsigned_.front() >= '0' && unsigned_.front() <= '9') || unsigned_.front() == '.');
  double number = 0;
  if (numeric) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec == std::errc::result_out_of_range) Refuse(column, Shown(s) + " is out of the range of a FLOAT");
    numeric = ec == std::errc() && end == digits.data() + digits.size();
  }
  if (!numeric) Refuse(column, Shown(s) + " is not a number");
  if (!std::isfinite(number)) Refuse(column, Shown(s) + " is out of the range of a FLOAT");
  const std::string out = FloatText(number, field.width);
  if (out.size() > field.width) Refuse(column, Shown(s) + " does not fit the column");
  RightAligned(out, slot);
}

}  // namespace

void EncodeBlank(const Field& field, std::span<char> slot) {
  std::fill(slot.begin(), slot.end(), field.type == FieldType::Logical ? '?' : ' ');
}

void EncodeValue(const Field& field, std::string_view columnName, const Value& value, std::span<char> slot) {
  std::string storage;
  const std::string_view s = ValueText(value, storage);
  if (value.kind == Value::Kind::Null || (value.kind == Value::Kind::Text && s.empty())) {
    EncodeBlank(field, slot);
    return;
  }
  switch (field.type) {
    case FieldType::Character: return EncodeCharacter(field, columnName, s, slot);
    case FieldType::Date: return EncodeDate(field, columnName, value, s, slot);
    case FieldType::Logical: return EncodeLogical(columnName, value, s, slot);
    case FieldType::Numeric:
      if (field.decimals == 0) return EncodeInteger(field, columnName, value, s, slot);
      return EncodeFloat(field, columnName, value, s, slot);
    case FieldType::Float: return EncodeFloat(field, columnName, value, s, slot);
  }
}

}  // namespace dbase

