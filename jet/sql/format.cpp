#include "jet/sql/format.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "jet/sql/case_mapping.h"
#include "jet/sql/date_math.h"
#include "jet/sql/text_compare.h"
#include "jet/sql/value_bridge.h"
#include "text/regional_settings.h"

namespace jet::sql {
namespace {

const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                               "August", "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

bool Named(std::u16string_view format, std::u16string_view name) { return CompareNoCase(format, name) == 0; }

std::u16string Padded(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return Ascii(buf);
}

// Digits of |value| rounded to `decimals` places, grouped when `thousands`.
std::u16string PlainDigits(double value, int minInt, int minDec, int maxDec, bool thousands) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", maxDec, std::fabs(value));
  std::string s = buf;
  std::string intPart = s, decPart;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    intPart = s.substr(0, dot);
    decPart = s.substr(dot + 1);
  }
  while (static_cast<int>(decPart.size()) > minDec && !decPart.empty() && decPart.back() == '0') decPart.pop_back();
  if (intPart == "0" && minInt == 0) intPart.clear();
  while (static_cast<int>(intPart.size()) < minInt) intPart.insert(0, "0");
  if (thousands && intPart.size() > 3) {
    std::string grouped;
    const int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
      if (i > 0 && (n - i) % 3 == 0) grouped += static_cast<char>(text::Regional().thousandsSeparator);
      grouped += intPart[i];
    }
    intPart = grouped;
  }
  std::string r = intPart;
  if (!decPart.empty()) r += static_cast<char>(text::Regional().decimalSeparator) + decPart;
  return Ascii(r);
}

std::vector<std::u16string> Sections(std::u16string_view format) {
  std::vector<std::u16string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (c == u'"') quoted = !quoted;
    if (c == u'\\' && i + 1 < format.size()) {
      out.back() += c;
      out.back() += format[++i];
      continue;
    }
    if (c == u';' && !quoted) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

std::u16string ApplyNumberPattern(double value, std::u16string_view pattern, bool withSign) {
  // literal text before, inside and after the digit placeholders
  std::u16string prefix, suffix;
  int minInt = 0, minDec = 0, maxDec = 0;
  bool thousands = false, percent = false, inDecimals = false, seenDigit = false, scientific = false;
  int expDigits = 0;
  bool expPlus = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    std::u16string literal;
    if (c == u'"') {
      const auto end = pattern.find(u'"', i + 1);
      literal = std::u16string(pattern.substr(i + 1, (end == std::u16string_view::npos ? pattern.size() : end) - i - 1));
      i = end == std::u16string_view::npos ? pattern.size() : end;
    } else if (c == u'\\' && i + 1 < pattern.size()) {
      literal = pattern[++i];
    } else if ((c == u'0' || c == u'#') && !scientific) {
      seenDigit = true;
      if (inDecimals) {
        ++maxDec;
        if (c == u'0') minDec = maxDec;
      } else if (c == u'0') {
        ++minInt;
      }
      continue;
    } else if (c == u'.' && !scientific) {
      inDecimals = true;
      seenDigit = true;
      continue;
    } else if (c == u',' && seenDigit && !inDecimals) {
      thousands = true;
      continue;
    } else if ((c == u'E' || c == u'e') && seenDigit && i + 1 < pattern.size() && (pattern[i + 1] == u'+' || pattern[i + 1] == u'-')) {
      scientific = true;
      expPlus = pattern[i + 1] == u'+';
      ++i;
      while (i + 1 < pattern.size() && (pattern[i + 1] == u'0' || pattern[i + 1] == u'#')) {
        ++expDigits;
        ++i;
      }
      continue;
    } else {
      if (c == u'%') percent = true;
      literal = c;
    }
    (seenDigit ? suffix : prefix) += literal;
  }
  if (percent) value *= 100;
  std::u16string body;
  if (scientific) {
    int exponent = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
    exponent -= std::max(minInt, 1) - 1;
    double mant = value / std::pow(10.0, exponent);
    body = PlainDigits(mant, std::max(minInt, 1), minDec, maxDec, false);
    if (body.rfind(u"10", 0) == 0 && std::fabs(mant) >= 9.9999) {  // rounding carried
      ++exponent;
      body = PlainDigits(mant / 10, std::max(minInt, 1), minDec, maxDec, false);
    }
    body += u'E';
    if (exponent < 0) body += u'-';
    else if (expPlus) body += u'+';
    body += Padded(std::abs(exponent), std::max(expDigits, 1));
  } else {
    body = PlainDigits(value, minInt, minDec, maxDec, thousands);
  }
  if (!seenDigit) body.clear();
  const bool negative = withSign && value < 0 && body.find_first_of(u"123456789") != std::u16string::npos;
  return (negative ? u"-" : u"") + prefix + body + suffix;
}

// Calls `f` with each character of a pattern outside "quotes" and \\escapes until it
// returns true.
template <typename F>
void ForEachPlainChar(std::u16string_view format, F f) {
  bool quoted = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (c == u'"') quoted = !quoted;
    if (quoted || c == u'"') continue;
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (f(c)) return;
  }
}

}  // namespace

std::u16string WithCurrencySymbol(double value, std::u16string digits) {
  const text::RegionalSettings& regional = text::Regional();
  const std::u16string symbol(regional.currencySymbol);
  const std::u16string sign = value < 0 && digits.find_first_of(u"123456789") != std::u16string::npos ? u"-" : u"";
  return regional.currencySymbolFirst ? sign + symbol + digits : sign + digits + u" " + symbol;
}

bool IsTextFormat(std::u16string_view format) {
  bool text = false, digits = false;
  ForEachPlainChar(format, [&](char16_t c) {
    text = text || c == u'@' || c == u'&' || c == u'<' || c == u'>' || c == u'!';
    digits = c == u'0' || c == u'#';
    return digits;
  });
  return text && !digits && !IsDateFormat(format);
}

std::u16string FormatText(std::u16string_view value, std::u16string_view format) {
  // the part for texts is the first section; an empty text may take the second
  const auto sections = Sections(format);
  std::u16string_view pattern = sections[0];
  if (value.empty() && sections.size() > 1 && !sections[1].empty()) pattern = sections[1];
  bool upper = false, lower = false, leftToRight = false;
  // the pattern as placeholders (@ or &) and literal characters
  std::vector<std::pair<char16_t, std::u16string>> parts;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c == u'<') lower = true, upper = false;
    else if (c == u'>') upper = true, lower = false;
    else if (c == u'!') leftToRight = true;
    else if (c == u'@' || c == u'&') parts.emplace_back(c, u"");
    else if (c == u'\\' && i + 1 < pattern.size()) parts.emplace_back(0, std::u16string(1, pattern[++i]));
    else if (c == u'"') {
      const auto end = pattern.find(u'"', i + 1);
      parts.emplace_back(0, std::u16string(pattern.substr(i + 1, (end == std::u16string_view::npos ? pattern.size() : end) - i - 1)));
      i = end == std::u16string_view::npos ? pattern.size() : end;
    } else parts.emplace_back(0, std::u16string(1, c));
  }
  std::u16string text(value);
  for (auto& ch : text) ch = upper ? UpperCaseOf(ch) : lower ? LowerCaseOf(ch) : ch;
  std::size_t slots = 0;
  for (const auto& p : parts) slots += p.first != 0;
  if (slots == 0) {
    std::u16string out;
    for (const auto& p : parts) out += p.second;
    return text + out;
  }
  // characters fill the placeholders from the right (from the left after !); those
  // left over stay on their side
  const std::size_t extra = text.size() > slots ? text.size() - slots : 0;
  std::vector<std::u16string> filled(parts.size());
  if (leftToRight) {
    std::size_t next = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (!parts[k].first) continue;
      if (next < text.size()) filled[k] = text.substr(next++, 1);
      else if (parts[k].first == u'@') filled[k] = u" ";
    }
    std::u16string out;
    for (std::size_t k = 0; k < parts.size(); ++k) out += parts[k].first ? filled[k] : parts[k].second;
    return out + (extra ? text.substr(slots) : u"");
  }
  std::size_t next = text.size();
  for (std::size_t k = parts.size(); k-- > 0;) {
    if (!parts[k].first) continue;
    if (next > extra) filled[k] = text.substr(--next, 1);
    else if (parts[k].first == u'@') filled[k] = u" ";
  }
  std::u16string out = text.substr(0, extra);
  for (std::size_t k = 0; k < parts.size(); ++k) out += parts[k].first ? filled[k] : parts[k].second;
  return out;
}

bool IsDateFormat(std::u16string_view f) {
  for (const char* n : {"General Number", "Currency", "Fixed", "Standard", "Percent", "Scientific", "Yes/No",
                        "True/False", "On/Off"})
    if (Named(f, Ascii(n))) return false;
  for (const char* n : {"General Date", "Long Date", "Medium Date", "Short Date", "Long Time", "Medium Time", "Short Time"})
    if (Named(f, Ascii(n))) return true;
  bool date = false;
  ForEachPlainChar(f, [&](char16_t c) {
    switch (FoldCase(c)) {
      case u'Y': case u'M': case u'D': case u'H': case u'N': case u'S': case u'Q': case u'W': date = true; return true;
      case u'E': return true;  // scientific
      default: return false;
    }
  });
  return date;
}

std::u16string FormatNumber(double value, std::u16string_view format) {
  if (format.empty() || Named(format, u"General Number")) return NumberToText(value);
  if (Named(format, u"Currency")) return WithCurrencySymbol(value, ApplyNumberPattern(std::fabs(value), u"#,##0.00", false));
  if (Named(format, u"Fixed")) return ApplyNumberPattern(value, u"0.00", true);
  if (Named(format, u"Standard")) return ApplyNumberPattern(value, u"#,##0.00", true);
  if (Named(format, u"Percent")) return ApplyNumberPattern(value, u"0.00%", true);
  if (Named(format, u"Scientific")) return ApplyNumberPattern(value, u"0.00E+00", true);
  if (Named(format, u"Yes/No")) return value != 0 ? u"Yes" : u"No";
  if (Named(format, u"True/False")) return value != 0 ? u"True" : u"False";
  if (Named(format, u"On/Off")) return value != 0 ? u"On" : u"Off";
  const auto sections = Sections(format);
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) return ApplyNumberPattern(-value, sections[1], false);
  if (value == 0 && sections.size() >= 3 && !sections[2].empty()) return ApplyNumberPattern(value, sections[2], false);
  return ApplyNumberPattern(value, sections[0], true);
}

std::u16string FormatDate(double serial, std::u16string_view format) {
  if (format.empty() || Named(format, u"General Date")) return DateToText(serial);
  const text::RegionalSettings& regional = text::Regional();
  if (Named(format, u"Long Date")) return FormatDate(serial, regional.longDate);
  if (Named(format, u"Medium Date")) return FormatDate(serial, regional.mediumDate);
  if (Named(format, u"Short Date")) return FormatDate(serial, regional.shortDate);
  if (Named(format, u"Long Time")) return FormatDate(serial, regional.longTime);
  if (Named(format, u"Medium Time")) return FormatDate(serial, regional.mediumTime);
  if (Named(format, u"Short Time")) return FormatDate(serial, regional.shortTime);
  const DateParts p = SplitDate(serial);
  const bool twelveHour = [&] {
    for (std::size_t i = 0; i + 1 < format.size(); ++i)
      if ((FoldCase(format[i]) == u'A' && (format[i + 1] == u'M' || format[i + 1] == u'm' || format[i + 1] == u'/')))
        return true;
    return false;
  }();
  std::u16string out;
  bool lastWasHour = false;
  auto run = [&](std::size_t i, char16_t letter) {
    std::size_t n = 0;
    while (i + n < format.size() && FoldCase(format[i + n]) == letter) ++n;
    return n;
  };
  for (std::size_t i = 0; i < format.size();) {
    const char16_t c = format[i];
    const char16_t up = FoldCase(c);
    if (c == u'"') {
      const auto end = format.find(u'"', i + 1);
      out += format.substr(i + 1, (end == std::u16string_view::npos ? format.size() : end) - i - 1);
      i = end == std::u16string_view::npos ? format.size() : end + 1;
      continue;
    }
    if (c == u'\\' && i + 1 < format.size()) {
      out += format[i + 1];
      i += 2;
      continue;
    }
    if (up == u'A' && (format.substr(i, 5) == u"AM/PM" || format.substr(i, 5) == u"am/pm")) {
      const bool upper = format[i] == u'A';
      out += p.hour < 12 ? (upper ? u"AM" : u"am") : (upper ? u"PM" : u"pm");
      i += 5;
      continue;
    }
    if (up == u'A' && (format.substr(i, 3) == u"A/P" || format.substr(i, 3) == u"a/p")) {
      out += p.hour < 12 ? format[i] : static_cast<char16_t>(format[i] == u'A' ? u'P' : u'p');
      i += 3;
      continue;
    }
    std::size_t n = run(i, up);
    switch (up) {
      case u'Y':
        if (n >= 3) out += Padded(p.year, 4);
        else if (n == 2) out += Padded(p.year % 100, 2);
        else out += Ascii(std::to_string(static_cast<int>(*DatePart(u"y", serial))));
        if (n > 4) n = 4;
        break;
      case u'Q': out += Ascii(std::to_string((p.month - 1) / 3 + 1)); n = 1; break;
      case u'M':
        if (lastWasHour && n <= 2) {
          out += n == 2 ? Padded(p.minute, 2) : Ascii(std::to_string(p.minute));
        } else if (n >= 4) {
          out += Ascii(kMonths[p.month - 1]);
          n = 4;
        } else if (n == 3) {
          out += Ascii(std::string(kMonths[p.month - 1]).substr(0, 3));
        } else {
          out += n == 2 ? Padded(p.month, 2) : Ascii(std::to_string(p.month));
        }
        break;
      case u'D':
        if (n >= 4) {
          out += Ascii(kDays[WeekdayOf(serial) - 1]);
          n = 4;
        } else if (n == 3) {
          out += Ascii(std::string(kDays[WeekdayOf(serial) - 1]).substr(0, 3));
        } else {
          out += n == 2 ? Padded(p.day, 2) : Ascii(std::to_string(p.day));
        }
        break;
      case u'H': {
        int h = p.hour;
        if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
        out += n >= 2 ? Padded(h, 2) : Ascii(std::to_string(h));
        n = std::min<std::size_t>(n, 2);
        lastWasHour = true;
        i += n;
        continue;
      }
      case u'N': out += n >= 2 ? Padded(p.minute, 2) : Ascii(std::to_string(p.minute)); n = std::min<std::size_t>(n, 2); break;
      case u'S': out += n >= 2 ? Padded(p.second, 2) : Ascii(std::to_string(p.second)); n = std::min<std::size_t>(n, 2); break;
      case u'W':
        if (n >= 2) {
          out += Ascii(std::to_string(static_cast<int>(*DatePart(u"ww", serial))));
          n = 2;
        } else {
          out += Ascii(std::to_string(WeekdayOf(serial)));
        }
        break;
      default:
        out += c;
        n = 1;
        if (c != u':' && c != u' ') lastWasHour = lastWasHour && false;
        i += n;
        continue;
    }
    if (up != u'M') lastWasHour = false;
    else lastWasHour = false;
    i += n;
  }
  return out;
}

}  // namespace jet::sql
