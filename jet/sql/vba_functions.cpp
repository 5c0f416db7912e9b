// The functions of the VBA library that Jet queries call beyond the core ones: the
// trigonometry, Hex and Oct, month and weekday names, FormatNumber and its kin,
// StrConv, Partition, AscW and ChrW, CVar, IsEmpty, ALIKE, and the checks Jet makes on
// text taking part in arithmetic and on subqueries that give a value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "jet/sql/case_mapping.h"
#include "jet/sql/format.h"
#include "jet/sql/function_support.h"
#include "jet/sql/functions.h"
#include "jet/sql/text_compare.h"
#include "text/regional_settings.h"

namespace jet::sql {
namespace {

using namespace function_support;

const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

[[noreturn]] void InvalidCall(const char* function) {
  throw FunctionError{std::string("Invalid procedure call or argument: ") + function, text::ErrorKind::InvalidProcedureCall};
}

// A text beside a number in + - * / reads as that number, or the expression fails.
void NumberOf(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(1);
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  const auto n = ParseNumber(Text(argv[0]));
  if (!n) throw FunctionError{"Data type mismatch in criteria expression.", text::ErrorKind::TypeMismatch};
  sqlite3_result_double(ctx, *n);
}

void Fail(sqlite3_context* ctx, int, Args argv) { throw FunctionError{Utf8(Text(argv[0])), text::ErrorKind::SubqueryRows}; }

// ALIKE: % any run of characters, _ one character; Jet's own wildcards are plain there.
void AnsiLike(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(2);
  std::u16string pattern;
  for (char16_t c : Text(argv[1])) {
    if (c == u'%') pattern += u'*';
    else if (c == u'_') pattern += u'?';
    else if (c == u'*' || c == u'?' || c == u'#' || c == u'[') pattern += std::u16string(u"[") + c + u"]";
    else pattern += c;
  }
  sqlite3_result_int(ctx, JetLike(Text(argv[0]), pattern) ? 1 : 0);
}

template <double (*F)(double)>
void Trigonometry(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(1);
  sqlite3_result_double(ctx, F(Number(argv[0], "a trigonometric function")));
}

double Atn(double v) { return std::atan(v); }
double Sin(double v) { return std::sin(v); }
double Cos(double v) { return std::cos(v); }
double Tan(double v) { return std::tan(v); }

// Hex and Oct: a negative Integer shows as 16 bits, a negative Long as 32.
template <int Base>
void InBase(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(1);
  const double rounded = RoundHalfEven(Number(argv[0], Base == 16 ? "Hex" : "Oct"));
  if (rounded < -2147483648.0 || rounded > 4294967295.0) throw FunctionError{"Overflow", text::ErrorKind::Overflow};
  long long v = static_cast<long long>(rounded);
  if (v < 0) v &= v >= -32768 ? 0xFFFF : 0xFFFFFFFF;
  std::u16string digits;
  do {
    digits.insert(digits.begin(), u"0123456789ABCDEF"[v % Base]);
    v /= Base;
  } while (v);
  ResultText(ctx, digits);
}

void MonthName(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(argc);
  const long long m = Whole(argv[0], "MonthName");
  if (m < 1 || m > 12) InvalidCall("MonthName");
  const std::string name = kMonthNames[m - 1];
  ResultText(ctx, Ascii(argc > 1 && Number(argv[1], "MonthName") != 0 ? name.substr(0, 3) : name));
}

// WeekdayName(day [, abbreviate [, first day]]): day 1 is the first day of the week,
// Sunday unless given (0: the regional first day).
void WeekdayName(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(argc);
  const long long day = Whole(argv[0], "WeekdayName");
  long long first = argc > 2 ? Whole(argv[2], "WeekdayName") : 1;
  if (first == 0) first = text::Regional().firstDayOfWeek;
  if (day < 1 || day > 7 || first < 1 || first > 7) InvalidCall("WeekdayName");
  const std::string name = kDayNames[(day - 1 + first - 1) % 7];
  ResultText(ctx, Ascii(argc > 1 && Number(argv[1], "WeekdayName") != 0 ? name.substr(0, 3) : name));
}

// FormatNumber, FormatCurrency, FormatPercent (value [, digits [, leading zero [,
// parentheses [, grouping]]]]): -1 digits and -2 (use default) follow the regional
// settings: regional digits, a leading zero, a minus sign, grouped thousands.
enum class Style { Number, Currency, Percent };

template <Style S>
void FormatStyled(sqlite3_context* ctx, int argc, Args argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const char* name = S == Style::Number ? "FormatNumber" : S == Style::Currency ? "FormatCurrency" : "FormatPercent";
  auto option = [&](int i, long long otherwise) {
    return argc > i && sqlite3_value_type(argv[i]) != SQLITE_NULL ? Whole(argv[i], name) : otherwise;
  };
  const text::RegionalSettings& regional = text::Regional();
  long long digits = option(1, -1);
  if (digits == -1) digits = regional.decimalDigits;
  if (digits < 0 || digits > 99) InvalidCall(name);
  const bool leading = option(2, -2) != 0;
  const bool parentheses = option(3, -2) == -1;
  const bool grouping = option(4, -2) != 0;
  double value = Number(argv[0], name);
  if (S == Style::Percent) value *= 100;
  std::u16string pattern = grouping ? u"#,##" : u"";
  pattern += leading ? u"0" : u"#";
  if (digits > 0) pattern += u"." + std::u16string(static_cast<std::size_t>(digits), u'0');
  std::u16string text = FormatNumber(std::fabs(value), pattern);
  if (S == Style::Currency) text = WithCurrencySymbol(1, text);
  if (S == Style::Percent) text += u'%';
  const bool negative = value < 0 && text.find_first_of(u"123456789") != std::u16string::npos;
  if (negative) text = parentheses ? u"(" + text + u")" : u"-" + text;
  ResultText(ctx, text);
}

// FormatDateTime(date [, form]): 0 General Date, 1 Long Date, 2 Short Date, 3 Long
// Time, 4 Short Time.
void FormatDateTime(sqlite3_context* ctx, int argc, Args argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  static const char16_t* const kForms[] = {u"General Date", u"Long Date", u"Short Date", u"Long Time", u"Short Time"};
  const long long form = argc > 1 ? Whole(argv[1], "FormatDateTime") : 0;
  if (form < 0 || form > 4) InvalidCall("FormatDateTime");
  double serial;
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    const auto date = ParseDateLiteral(Text(argv[0]));
    if (!date) throw FunctionError{"Type mismatch in FormatDateTime: '" + Utf8Short(Text(argv[0])) + "' is not a date", text::ErrorKind::TypeMismatch};
    serial = date->days;
  } else {
    serial = Number(argv[0], "FormatDateTime");
  }
  ResultText(ctx, FormatDate(serial, kForms[form]));
}

// StrConv(text, conversion): 1 upper case, 2 lower case, 3 each word capitalised; 64
// and 128 (to and from the code page) leave Unicode text as it is.
void StrConv(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(1);
  const long long conversion = Whole(argv[1], "StrConv");
  std::u16string s = Text(argv[0]);
  switch (conversion & ~(64LL | 128LL)) {
    case 0: break;
    case 1: for (auto& c : s) c = UpperCaseOf(c); break;
    case 2: for (auto& c : s) c = LowerCaseOf(c); break;
    case 3: {
      bool start = true;
      for (auto& c : s) {
        c = start ? UpperCaseOf(c) : LowerCaseOf(c);
        start = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\0' || c == u'\f' || c == u'\v';
      }
      break;
    }
    default: InvalidCall("StrConv");
  }
  ResultText(ctx, s);
}

void Same(sqlite3_context* ctx, int, Args argv) { sqlite3_result_value(ctx, argv[0]); }

// A value of a query is never Empty (Null is not Empty).
void IsEmpty(sqlite3_context* ctx, int, Args) { sqlite3_result_int(ctx, 0); }

// Partition(number, start, stop, interval): the range "lo:hi" holding the number, each
// side right-aligned to the width of the widest of start - 1 and stop + 1.
void Partition(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(1);
  const long long n = Whole(argv[0], "Partition"), start = Whole(argv[1], "Partition"), stop = Whole(argv[2], "Partition"),
                  interval = Whole(argv[3], "Partition");
  if (start < 0 || stop <= start || interval < 1) InvalidCall("Partition");
  const std::size_t width = std::max(std::to_string(stop + 1).size(), std::to_string(start - 1).size());
  auto side = [&](std::optional<long long> v) {
    std::string s = v ? std::to_string(*v) : "";
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return Ascii(s);
  };
  if (n < start) return ResultText(ctx, side(std::nullopt) + u":" + side(start - 1));
  if (n > stop) return ResultText(ctx, side(stop + 1) + u":" + side(std::nullopt));
  const long long lo = start + (n - start) / interval * interval;
  ResultText(ctx, side(lo) + u":" + side(std::min(lo + interval - 1, stop)));
}

// AscW gives an Integer: units past 32767 are negative.
void AscW(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(1);
  const auto s = Text(argv[0]);
  if (s.empty()) InvalidCall("AscW");
  sqlite3_result_int(ctx, static_cast<std::int16_t>(s[0]));
}

void ChrW(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(1);
  long long c = Whole(argv[0], "ChrW");
  if (c < -32768 || c > 65535) InvalidCall("ChrW");
  if (c < 0) c += 65536;
  ResultText(ctx, std::u16string(1, static_cast<char16_t>(c)));
}

// The $ forms of the text functions give a String: Null is an error there.
void NotNull(sqlite3_context* ctx, int, Args argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) throw FunctionError{"Invalid use of Null", text::ErrorKind::InvalidUseOfNull};
  sqlite3_result_value(ctx, argv[0]);
}

template <char16_t (*Map)(char16_t)>
void MapCase(sqlite3_context* ctx, int argc, Args argv) {
  NULL_IN_NULL_OUT(1);
  auto s = Text(argv[0]);
  for (auto& c : s) c = Map(c);
  ResultText(ctx, s);
}

}  // namespace

void AddVbaFunctions(std::vector<FunctionDefinition>& db) {
  Scalar(db, "jet_num", 1, Wrap<NumberOf>);
  Scalar(db, "jet_fail", 1, Wrap<Fail>, false);
  Scalar(db, "jet_alike", 2, Wrap<AnsiLike>);
  Scalar(db, "jet_ucase", 1, Wrap<MapCase<UpperCaseOf>>);
  Scalar(db, "jet_lcase", 1, Wrap<MapCase<LowerCaseOf>>);
  Scalar(db, "jet_atn", 1, Wrap<Trigonometry<Atn>>);
  Scalar(db, "jet_sin", 1, Wrap<Trigonometry<Sin>>);
  Scalar(db, "jet_cos", 1, Wrap<Trigonometry<Cos>>);
  Scalar(db, "jet_tan", 1, Wrap<Trigonometry<Tan>>);
  Scalar(db, "jet_hex", 1, Wrap<InBase<16>>);
  Scalar(db, "jet_oct", 1, Wrap<InBase<8>>);
  Scalar(db, "jet_monthname", -1, Wrap<MonthName>);
  Scalar(db, "jet_weekdayname", -1, Wrap<WeekdayName>);
  Scalar(db, "jet_formatnumber", -1, Wrap<FormatStyled<Style::Number>>);
  Scalar(db, "jet_formatcurrency", -1, Wrap<FormatStyled<Style::Currency>>);
  Scalar(db, "jet_formatpercent", -1, Wrap<FormatStyled<Style::Percent>>);
  Scalar(db, "jet_formatdatetime", -1, Wrap<FormatDateTime>);
  Scalar(db, "jet_strconv", -1, Wrap<StrConv>);
  Scalar(db, "jet_cvar", 1, Wrap<Same>);
  Scalar(db, "jet_isempty", 1, Wrap<IsEmpty>);
  Scalar(db, "jet_partition", 4, Wrap<Partition>);
  Scalar(db, "jet_ascw", 1, Wrap<AscW>);
  Scalar(db, "jet_chrw", 1, Wrap<ChrW>);
  Scalar(db, "jet_notnull", 1, Wrap<NotNull>);
}

}  // namespace jet::sql
