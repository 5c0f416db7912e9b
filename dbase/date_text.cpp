#include "dbase/date_text.h"


namespace dbase {
namespace {

// Reads 1..maxDigits digits at pos.
std::optional<int> Digits(std::string_view s, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits) {
  int value = 0;
  std::size_t n = 0;
  while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
    value = value * 10 + (s[pos] - '0');
    ++pos, ++n;
  }
  if (n < minDigits) return std::nullopt;
  return value;
}

bool Expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// " hh:nn" or " hh:nn:ss" (blanks before it), with valid hours, minutes, seconds.
bool TimeOfDay(std::string_view s, std::size_t pos) {
  if (pos == s.size()) return true;
  if (s[pos] != ' ' && s[pos] != 'T') return false;
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) ++pos;
  const auto h = Digits(s, pos, 1, 2);
  if (!h || *h > 23 || !Expect(s, pos, ':')) return false;
  const auto m = Digits(s, pos, 2, 2);
  if (!m || *m > 59) return false;
  if (pos < s.size()) {
    if (!Expect(s, pos, ':')) return false;
    const auto sec = Digits(s, pos, 2, 2);
    if (!sec || *sec > 59) return false;
  }
  return pos == s.size();
}

}  // namespace

std::optional<std::string> DateDigits(std::string_view s) {
  std::size_t pos = 0;
  std::optional<int> year, month, day;
  if (s.size() >= 5 && s[4] == '-') {  // yyyy-mm-dd
    year = Digits(s, pos, 4, 4);
    if (!Expect(s, pos, '-')) return std::nullopt;
    month = Digits(s, pos, 1, 2);
    if (!Expect(s, pos, '-')) return std::nullopt;
    day = Digits(s, pos, 1, 2);
  } else {  // dd.mm.yyyy
    day = Digits(s, pos, 1, 2);
    if (!Expect(s, pos, '.')) return std::nullopt;
    month = Digits(s, pos, 1, 2);
    if (!Expect(s, pos, '.')) return std::nullopt;
    year = Digits(s, pos, 4, 4);
  }
  if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1 ||
      *day > DaysInMonth(*year, *month) || !TimeOfDay(s, pos))
    return std::nullopt;
  std::string digits(8, '0');
  auto put = [&digits](std::size_t end, int value) {
    for (std::size_t i = end; value > 0; value /= 10) digits[--i] = static_cast<char>('0' + value % 10);
  };
  put(4, *year);
  put(6, *month);
  put(8, *day);
  return digits;
}

}  // namespace dbase
