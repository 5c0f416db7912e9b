#include "jet/extended_date_time.h"

#include <cmath>

#include "jet/error.h"
#include "jet/value.h"

namespace jet {

namespace {

// Days from 0001-01-01 to 1899-12-30, the day an OLE date counts from.
constexpr std::int64_t kOleEpochDay = 693593;
constexpr std::int64_t kTicksPerDay = 864'000'000'000;
constexpr std::int64_t kLastDay = 3'652'058;  // 9999-12-31

// Days since 0001-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DayNumber(int year, int month, int day) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::int64_t(era) * 146097 + doe - 306;  // 0001-01-01 is day 0
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "yyyy-mm-dd[ hh:nn:ss[.f...]]" as days and ticks; nullopt when it is no such date.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseExtended(std::u16string_view t) {
  std::size_t pos = 0;
  auto number = [&](std::size_t digits) -> std::optional<int> {
    if (pos + digits > t.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char16_t ch = t[pos + i];
      if (ch < u'0' || ch > u'9') return std::nullopt;
      v = v * 10 + (ch - u'0');
    }
    pos += digits;
    return v;
  };
  auto expect = [&](char16_t ch) { return pos < t.size() && t[pos] == ch ? (++pos, true) : false; };
  const auto year = number(4);
  if (!year || !expect(u'-')) return std::nullopt;
  const auto month = number(2);
  if (!month || !expect(u'-')) return std::nullopt;
  const auto day = number(2);
  if (!day) return std::nullopt;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (*year < 1 || *month < 1 || *month > 12 || *day < 1 ||
      *day > kMonthDays[*month - 1] + (*month == 2 && LeapYear(*year) ? 1 : 0))
    return std::nullopt;
  std::int64_t ticks = 0;
  if (pos < t.size()) {
    if (!expect(u' ')) return std::nullopt;
    const auto h = number(2);
    if (!h || !expect(u':')) return std::nullopt;
    const auto m = number(2);
    if (!m || !expect(u':')) return std::nullopt;
    const auto s = number(2);
    if (!s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
    ticks = ((std::int64_t(*h) * 60 + *m) * 60 + *s) * 10'000'000;
    if (pos < t.size()) {
      if (!expect(u'.')) return std::nullopt;
      std::int64_t fraction = 0;
      int digits = 0;
      for (; pos < t.size(); ++pos, ++digits) {
        if (t[pos] < u'0' || t[pos] > u'9' || digits == 7) return std::nullopt;
        fraction = fraction * 10 + (t[pos] - u'0');
      }
      if (digits == 0) return std::nullopt;
      for (; digits < 7; ++digits) fraction *= 10;
      ticks += fraction;
    }
  }
  return std::pair{DayNumber(*year, *month, *day), ticks};
}

void PutDigits(std::uint8_t* at, std::int64_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = std::uint8_t('0' + v % 10);
    v /= 10;
  }
}


ExtendedDateTimeBytes Stored(std::int64_t days, std::int64_t ticks) {
  ExtendedDateTimeBytes out{};
  PutDigits(out.data(), days, 19);
  out[19] = ':';
  PutDigits(out.data() + 20, ticks, 19);
  out[39] = ':';
  out[40] = '7';
  return out;
}

}  // namespace

std::u16string DecodeExtendedDateTime(ByteSpan d) {
  NeedBytes(d, 0, 39, "Date/Time Extended value");
  auto digits = [&](std::size_t from) {
    std::int64_t v = 0;
    for (std::size_t i = from; i < from + 19; ++i) {
      if (d[i] < '0' || d[i] > '9') ThrowDamaged("a Date/Time Extended value holds a non-digit");
      v = v * 10 + (d[i] - '0');
    }
    return v;
  };
  if (d[19] != ':') ThrowDamaged("a Date/Time Extended value lacks its separator");
  const std::int64_t days = digits(0), ticks = digits(20);
  if (days > kLastDay || ticks >= kTicksPerDay) ThrowDamaged("a Date/Time Extended value is out of range");
  const std::string text = FormatExtendedDateTime(days, ticks);
  return std::u16string(text.begin(), text.end());
}

std::optional<ExtendedDateTimeBytes> EncodeExtendedDateTime(std::u16string_view text) {
  const auto parsed = ParseExtended(text);
  if (!parsed || parsed->first > kLastDay) return std::nullopt;
  return Stored(parsed->first, parsed->second);
}

std::optional<ExtendedDateTimeBytes> ExtendedFromOleDate(double days) {
  // Whole days and the time of day (taken by absolute value, as Jet does).
  if (!std::isfinite(days)) return std::nullopt;
  const double whole = std::trunc(days);
  if (whole < -double(kOleEpochDay) || whole > double(kLastDay - kOleEpochDay)) return std::nullopt;
  const std::int64_t day = kOleEpochDay + static_cast<std::int64_t>(whole);
  const auto ticks = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * double(kTicksPerDay)));
  return Stored(day, std::min(ticks, kTicksPerDay - 1));
}

}  // namespace jet
