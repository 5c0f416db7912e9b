#include "jet/sql/date_math.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "jet/sql/sql_error.h"
#include "jet/sql/tokenizer.h"
#include "text/regional_settings.h"

namespace jet::sql {
namespace {

constexpr int kEpochShift = 25569;  // days from 1899-12-30 to 1970-01-01

long long DaysFromCivil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

// Whole days and seconds of the day of a serial (time by absolute value, as Jet keeps it).
void DaysAndSeconds(double serial, long long& days, long long& seconds) {
  days = static_cast<long long>(std::trunc(serial));
  seconds = std::llround(std::fabs(serial - static_cast<double>(days)) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += serial < 0 ? -1 : 1;
  }
}

double FromDaysAndSeconds(long long days, double seconds) {
  const double t = seconds / 86400.0;
  return days >= 0 ? static_cast<double>(days) + t : static_cast<double>(days) - t;
}

std::u16string Lower(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

long long ContinuousSeconds(double serial) {
  long long days, seconds;
  DaysAndSeconds(serial, days, seconds);
  return days * 86400 + seconds;
}

}  // namespace

double InDateRange(double serial, std::string_view function) {
  if (!(serial >= kFirstDate && serial <= kLastDate))  // NaN is outside too
    throw SqlError("Overflow: a date outside the years 100 to 9999 in " + std::string(function), text::ErrorKind::Overflow);
  return serial;
}

DateParts SplitDate(double serial) {
  InDateRange(serial, "a date function");
  long long days, seconds;
  DaysAndSeconds(serial, days, seconds);
  DateParts p;
  CivilFromDays(days - kEpochShift, p.year, p.month, p.day);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

double JoinDate(const DateParts& p) {
  long long y = p.year, m = p.month - 1;
  y += m >= 0 ? m / 12 : (m - 11) / 12;
  m = ((m % 12) + 12) % 12;
  const long long days = DaysFromCivil(y, static_cast<int>(m + 1), 1) + (p.day - 1) + kEpochShift;
  const double seconds = p.hour * 3600.0 + p.minute * 60.0 + p.second;
  long long wholeDays = days + static_cast<long long>(std::floor(seconds / 86400.0));
  const double rest = seconds - std::floor(seconds / 86400.0) * 86400.0;
  return FromDaysAndSeconds(wholeDays, rest);
}

double DateSerial(double year, double month, double day) {
  if (year >= 0 && year < 30) year += 2000;
  else if (year >= 30 && year < 100) year += 1900;
  // Months and days roll over into years; far outside Jet's dates they cannot come back.
  constexpr double kSpan = 20000.0 * 366;
  if (!(std::fabs(year) <= kSpan && std::fabs(month) <= kSpan && std::fabs(day) <= kSpan))
    InDateRange(NAN, "DateSerial");
  return InDateRange(JoinDate({static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), 0, 0, 0}),
                     "DateSerial");
}

double TimeSerial(int hour, int minute, int second) {
  return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

int WeekdayOf(double serial, int firstDay) {
  long long days, seconds;
  DaysAndSeconds(serial, days, seconds);
  // 1899-12-30 was a Saturday (7 when Sunday is 1)
  const long long sundayBased = (((days + 6) % 7) + 7) % 7 + 1;
  return static_cast<int>(((sundayBased - firstDay) % 7 + 7) % 7 + 1);
}

std::optional<double> DateAdd(std::u16string_view interval, double number, double serial) {
  const std::u16string iv = Lower(interval);
  // No count of seconds larger than this stays within Jet's dates.
  constexpr double kSpanSeconds = (kLastDate - kFirstDate + 1) * 86400.0;
  if (!(std::fabs(number) <= kSpanSeconds)) {
    if (iv == u"yyyy" || iv == u"q" || iv == u"m" || iv == u"y" || iv == u"d" || iv == u"w" || iv == u"ww" ||
        iv == u"h" || iv == u"n" || iv == u"s")
      InDateRange(NAN, "DateAdd");
    return std::nullopt;
  }
  InDateRange(serial, "DateAdd");
  const long long n = static_cast<long long>(std::trunc(number));
  if (iv == u"yyyy" || iv == u"q" || iv == u"m") {
    const long long months = iv == u"yyyy" ? n * 12 : iv == u"q" ? n * 3 : n;
    DateParts p = SplitDate(serial);
    long long m = p.month - 1 + months;
    long long y = p.year + (m >= 0 ? m / 12 : (m - 11) / 12);
    m = ((m % 12) + 12) % 12 + 1;
    if (y < 100 || y > 9999) InDateRange(NAN, "DateAdd");
    p.year = static_cast<int>(y);
    p.month = static_cast<int>(m);
    p.day = std::min(p.day, DaysInMonth(p.year, p.month));
    return InDateRange(JoinDate(p), "DateAdd");
  }
  double seconds;
  if (iv == u"y" || iv == u"d" || iv == u"w") seconds = n * 86400.0;
  else if (iv == u"ww") seconds = n * 7 * 86400.0;
  else if (iv == u"h") seconds = n * 3600.0;
  else if (iv == u"n") seconds = n * 60.0;
  else if (iv == u"s") seconds = static_cast<double>(n);
  else return std::nullopt;
  const long long total = ContinuousSeconds(serial) + static_cast<long long>(seconds);
  const long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  return InDateRange(FromDaysAndSeconds(days, static_cast<double>(total - days * 86400)), "DateAdd");
}

std::optional<double> DateDiff(std::u16string_view interval, double from, double to, int firstDay) {
  const std::u16string iv = Lower(interval);
  const DateParts a = SplitDate(from), b = SplitDate(to);
  if (iv == u"yyyy") return b.year - a.year;
  if (iv == u"q") return (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
  if (iv == u"m") return (b.year * 12 + b.month) - (a.year * 12 + a.month);
  const long long sa = ContinuousSeconds(from), sb = ContinuousSeconds(to);
  auto floorDiv = [](long long v, long long d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
  if (iv == u"y" || iv == u"d") return static_cast<double>(floorDiv(sb, 86400) - floorDiv(sa, 86400));
  if (iv == u"w") return static_cast<double>((floorDiv(sb, 86400) - floorDiv(sa, 86400)) / 7);
  if (iv == u"ww") {
    // number of first-days-of-week between the two dates
    const long long da = floorDiv(sa, 86400), db = floorDiv(sb, 86400);
    const long long wa = da - (WeekdayOf(static_cast<double>(da), firstDay) - 1);
    const long long wb = db - (WeekdayOf(static_cast<double>(db), firstDay) - 1);
    return static_cast<double>((wb - wa) / 7);
  }
  if (iv == u"h") return static_cast<double>(floorDiv(sb, 3600) - floorDiv(sa, 3600));
  if (iv == u"n") return static_cast<double>(floorDiv(sb, 60) - floorDiv(sa, 60));
  if (iv == u"s") return static_cast<double>(sb - sa);
  return std::nullopt;
}

std::optional<double> DatePart(std::u16string_view interval, double serial, int firstDay) {
  const std::u16string iv = Lower(interval);
  const DateParts p = SplitDate(serial);
  if (iv == u"yyyy") return p.year;
  if (iv == u"q") return (p.month - 1) / 3 + 1;
  if (iv == u"m") return p.month;
  if (iv == u"y") return std::floor(DateSerial(p.year, p.month, p.day) - DateSerial(p.year, 1, 1)) + 1;
  if (iv == u"d") return p.day;
  if (iv == u"w") return WeekdayOf(serial, firstDay);
  if (iv == u"ww") {
    const double jan1 = DateSerial(p.year, 1, 1);
    return *DateDiff(u"ww", jan1, DateSerial(p.year, p.month, p.day), firstDay) + 1;
  }
  if (iv == u"h") return p.hour;
  if (iv == u"n") return p.minute;
  if (iv == u"s") return p.second;
  return std::nullopt;
}

namespace {

int MonthByName(std::u16string_view name) {
  static const char* names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (name.size() < 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (EqualsIgnoreCase(name.substr(0, 3), names[i])) return i + 1;
  return 0;
}

// The text split into numbers, words and the separators between them.
struct Piece {
  bool number = false;
  int value = 0;
  std::u16string word;
  char16_t separatorAfter = 0;
};

std::vector<Piece> Pieces(std::u16string_view s) {
  std::vector<Piece> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c >= u'0' && c <= u'9') {
      Piece p;
      p.number = true;
      while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && p.value < 100000) p.value = p.value * 10 + (s[i++] - u'0');
      out.push_back(p);
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      Piece p;
      while (i < s.size() && ((s[i] >= u'a' && s[i] <= u'z') || (s[i] >= u'A' && s[i] <= u'Z'))) p.word += s[i++];
      out.push_back(p);
    } else {
      if (!out.empty() && c != u' ' && out.back().separatorAfter == 0) out.back().separatorAfter = c;
      else if (!out.empty() && c == u' ' && out.back().separatorAfter == 0) out.back().separatorAfter = u' ';
      ++i;
    }
  }
  return out;
}

}  // namespace

std::optional<DateTime> ParseDateLiteral(std::u16string_view text) {
  std::vector<Piece> p = Pieces(text);
  if (p.empty()) return std::nullopt;
  std::size_t i = 0;
  int y = 1899, m = 12, d = 30;
  bool haveDate = false;
  auto isNum = [&](std::size_t k) { return k < p.size() && p[k].number; };
  // date part: three pieces joined by / - or .
  if (p.size() >= 3 && p[0].separatorAfter != u':' && (p[0].separatorAfter == u'/' || p[0].separatorAfter == u'-' ||
                                                      p[0].separatorAfter == u'.' || p[0].separatorAfter == u' ')) {
    const char16_t sep = p[0].separatorAfter;
    if (isNum(0) && isNum(1) && isNum(2)) {
      if (p[0].value > 31 || (sep == u'-' && p[0].value >= 100)) {  // y-m-d
        y = p[0].value, m = p[1].value, d = p[2].value;
      } else if (sep == u'.') {  // d.m.y
        d = p[0].value, m = p[1].value, y = p[2].value;
      } else {  // m/d/y
        m = p[0].value, d = p[1].value, y = p[2].value;
      }
    } else if (isNum(0) && !p[1].number && isNum(2)) {  // 31-Dec-2026
      d = p[0].value, m = MonthByName(p[1].word), y = p[2].value;
    } else if (!p[0].number && isNum(1) && isNum(2)) {  // Dec 31, 2026
      m = MonthByName(p[0].word), d = p[1].value, y = p[2].value;
    } else {
      return std::nullopt;
    }
    if (y < 100) y += y < 30 ? 2000 : 1900;
    if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m) || y > 9999) return std::nullopt;
    haveDate = true;
    i = 3;
  }
  int h = 0, n = 0, sec = 0;
  bool haveTime = false;
  if (i < p.size()) {
    if (!isNum(i)) return std::nullopt;
    h = p[i].value;
    if (p[i].separatorAfter == u':' && isNum(i + 1)) {
      n = p[i + 1].value;
      i += 2;
      if (p[i - 1].separatorAfter == u':' && isNum(i)) sec = p[i++].value;
    } else if (i + 1 < p.size() && !p[i + 1].number) {
      ++i;  // "10 PM"
    } else {
      return std::nullopt;
    }
    if (i < p.size() && !p[i].number) {
      if (EqualsIgnoreCase(p[i].word, "PM")) {
        if (h < 12) h += 12;
      } else if (EqualsIgnoreCase(p[i].word, "AM")) {
        if (h == 12) h = 0;
      } else {
        return std::nullopt;
      }
      ++i;
    }
    if (i != p.size() || h > 23 || n > 59 || sec > 59) return std::nullopt;
    haveTime = true;
  }
  if (!haveDate && !haveTime) return std::nullopt;
  return DateTime{JoinDate({y, m, d, h, n, sec})};
}

std::u16string DateToText(double serial) {
  const DateParts p = SplitDate(serial);
  const text::RegionalSettings& regional = text::Regional();
  const bool hasTime = p.hour || p.minute || p.second;
  const bool hasDate = !(p.year == 1899 && p.month == 12 && p.day == 30) || !hasTime;
  std::u16string s;
  auto number = [&s](int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    for (const char* c = buf; *c; ++c) s += static_cast<char16_t>(*c);
  };
  if (hasDate) {
    using Order = text::RegionalSettings::DateOrder;
    const char16_t sep = regional.dateSeparator;
    switch (regional.dateOrder) {
      case Order::DayMonthYear: number(p.day, 2), s += sep, number(p.month, 2), s += sep, number(p.year, 4); break;
      case Order::MonthDayYear: number(p.month, 2), s += sep, number(p.day, 2), s += sep, number(p.year, 4); break;
      case Order::YearMonthDay: number(p.year, 4), s += sep, number(p.month, 2), s += sep, number(p.day, 2); break;
    }
  }
  if (hasTime) {
    if (!s.empty()) s += u' ';
    number(p.hour, 2), s += regional.timeSeparator, number(p.minute, 2), s += regional.timeSeparator, number(p.second, 2);
  }
  return s;
}

}  // namespace jet::sql
