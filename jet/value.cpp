#include "jet/value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace jet {

const char* ColumnTypeName(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean: return "Boolean";
    case ColumnType::Byte: return "Byte";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Long: return "Long";
    case ColumnType::Currency: return "Currency";
    case ColumnType::Single: return "Single";
    case ColumnType::Double: return "Double";
    case ColumnType::DateTime: return "DateTime";
    case ColumnType::Binary: return "Binary";
    case ColumnType::Text: return "Text";
    case ColumnType::OLE: return "OLE";
    case ColumnType::Memo: return "Memo";
    case ColumnType::GUID: return "GUID";
    case ColumnType::Numeric: return "Numeric";
    case ColumnType::Complex: return "Complex";
    case ColumnType::BigInt: return "BigInt";
    case ColumnType::ExtendedDateTime: return "DateTimeExtended";
  }
  return "Unknown";
}

namespace {

// Digits of `magnitude` with a decimal point `scale` places from the right, trailing
// fractional zeros (and a bare point) removed.
std::string ScaledDecimal(unsigned __int128 magnitude, bool negative, int scale) {
  // 39 digits at most, as many with the zeros before a fraction (scale <= 38), '.', '-'.
  char buffer[48];
  char* end = buffer + sizeof buffer;
  char* p = end;
  while (magnitude > std::numeric_limits<std::uint64_t>::max()) {
    *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  }
  auto low = static_cast<std::uint64_t>(magnitude);  // 64-bit division from here on
  do {
    *--p = static_cast<char>('0' + static_cast<int>(low % 10));
    low /= 10;
  } while (low != 0);
  if (scale > 0) {
    while (end - p <= scale) *--p = '0';
    char* point = end - scale;
    std::memmove(p - 1, p, static_cast<std::size_t>(point - p));
    --p;
    point[-1] = '.';
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  if (negative && !(end - p == 1 && *p == '0')) *--p = '-';
  return std::string(p, end);
}

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

const std::int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace

std::string FormatCurrency(Currency c) {
  const bool negative = c.scaled < 0;
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(static_cast<__int128>(c.scaled)))
               : static_cast<unsigned __int128>(c.scaled);
  return ScaledDecimal(magnitude, negative, 4);
}

std::string FormatNumeric(const Numeric& n) {
  return ScaledDecimal(n.magnitude, n.negative, n.scale > 38 ? 38 : n.scale);
}

std::string FormatExtendedDateTime(std::int64_t daysSince0001, std::int64_t ticksOfDay) {
  int y = 1, m = 1, d = 1;
  CivilFromDays(DaysFromCivil(1, 1, 1) + daysSince0001, y, m, d);
  const std::int64_t seconds = ticksOfDay / 10'000'000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  std::string out = buf;
  if (const std::int64_t fraction = ticksOfDay % 10'000'000; fraction != 0) {
    std::snprintf(buf, sizeof buf, ".%07lld", static_cast<long long>(fraction));
    out += buf;
    while (out.back() == '0') out.pop_back();
  }
  return out;
}

std::string FormatGuid(const Guid& g) {
  const auto& b = g.bytes;
  char buf[40];
  std::snprintf(buf, sizeof buf,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12],
                b[13], b[14], b[15]);
  return buf;
}

CivilTime ToCivil(DateTime dt) {
  double days = dt.days;
  if (!std::isfinite(days) || days > 2958465.99999 || days < -657434.99999) days = 0;  // 100..9999
  double whole = std::trunc(days);
  double fraction = std::fabs(days - whole);
  auto seconds = static_cast<std::int64_t>(std::llround(fraction * 86400.0));
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += days < 0 ? -1 : 1;
  }
  CivilTime c;
  CivilFromDays(kOleEpoch + static_cast<std::int64_t>(whole), c.year, c.month, c.day);
  c.hour = static_cast<int>(seconds / 3600);
  c.minute = static_cast<int>(seconds / 60 % 60);
  c.second = static_cast<int>(seconds % 60);
  return c;
}

DateTime FromCivil(const CivilTime& c) {
  const auto days = static_cast<double>(
      DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) - kOleEpoch);
  const double time = (c.hour * 3600.0 + c.minute * 60.0 + c.second) / 86400.0;
  return DateTime{days >= 0 ? days + time : days - time};
}

void AppendIsoDateTime(std::string& out, DateTime d) {
  const CivilTime c = ToCivil(d);
  char buf[20] = "0000-00-00 00:00:00";
  auto two = [&](int at, int v) {
    buf[at] = static_cast<char>('0' + v / 10);
    buf[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, c.year / 100);
  two(2, c.year % 100);
  two(5, c.month);
  two(8, c.day);
  two(11, c.hour);
  two(14, c.minute);
  two(17, c.second);
  out.append(buf, 19);
}

std::string FormatIsoDateTime(DateTime d) {
  std::string out;
  AppendIsoDateTime(out, d);
  return out;
}

}  // namespace jet
