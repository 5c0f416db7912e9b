#pragma once
// Jet's Format(): named forms (General Number, Currency, Fixed, Standard, Percent,
// Scientific, Yes/No, True/False, On/Off, General/Long/Medium/Short Date and Time) and
// patterns (0 # . , % E+ for numbers; yyyy q mmmm mmm mm m dddd ddd dd d hh h nn n ss s
// AM/PM w ww y for dates; "text" and \x literals).
#include <string>
#include <string_view>

namespace jet::sql {

// Does the pattern format dates (it has date or time placeholders, or a date form name)?
bool IsDateFormat(std::u16string_view format);
std::u16string FormatNumber(double value, std::u16string_view format);
std::u16string FormatDate(double serial, std::u16string_view format);

}  // namespace jet::sql
