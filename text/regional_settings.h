#pragma once
// The regional settings values are shown in: the order and separators of dates, the
// decimal and thousands separators, the currency symbol. One place for the grid's text
// forms, the SQL view and Jet SQL's CStr, Format and FormatCurrency, so a value reads
// the same everywhere. They are those of the Russian Windows the program speaks to,
// with a decimal point.
#include <string_view>

namespace text {

struct RegionalSettings {
  enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };
  DateOrder dateOrder = DateOrder::DayMonthYear;
  char16_t dateSeparator = u'.';
  char16_t timeSeparator = u':';
  char16_t decimalSeparator = u'.';
  char16_t thousandsSeparator = u',';
  std::u16string_view currencySymbol = u"р.";
  bool currencySymbolFirst = false;  // "1,234.50 р."
  int decimalDigits = 2;             // FormatNumber, FormatCurrency, FormatPercent
  int firstDayOfWeek = 2;            // 1 Sunday .. 7 Saturday
  // Format's named date and time forms as Format patterns
  std::u16string_view shortDate = u"dd.mm.yyyy";
  std::u16string_view mediumDate = u"dd-mmm-yy";
  std::u16string_view longDate = u"d mmmm yyyy";
  std::u16string_view longTime = u"hh:nn:ss";
  std::u16string_view mediumTime = u"hh:nn AM/PM";
  std::u16string_view shortTime = u"hh:nn";
};

const RegionalSettings& Regional();

}  // namespace text
