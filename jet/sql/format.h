#pragma once
// Jet's Format(): named forms (General Number, Currency, Fixed, Standard, Percent,
// Scientific, Yes/No, True/False, On/Off, General/Long/Medium/Short Date and Time) and
// patterns (0 # . , % E+ for numbers; yyyy q mmmm mmm mm m dddd ddd dd d hh h nn n ss s
// AM/PM w ww y for dates; "text" and \x literals; @ & < > ! for texts). The named forms and
// separators follow text::Regional().
#include <string>
#include <string_view>

namespace jet::sql {

// Does the pattern format dates (it has date or time placeholders, or a date form name)?
bool IsDateFormat(std::u16string_view format);
std::u16string FormatNumber(double value, std::u16string_view format);
std::u16string FormatDate(double serial, std::u16string_view format);
// Is the pattern one for texts (@ & < > ! and no digit placeholders)?
bool IsTextFormat(std::u16string_view format);
// @ a character or a space, & a character or nothing, < lower case, > upper case, !
// fill from the left; characters fill the placeholders from the right otherwise.
std::u16string FormatText(std::u16string_view value, std::u16string_view format);
// Digits of |value| with the regional currency symbol and the sign of `value`.
std::u16string WithCurrencySymbol(double value, std::u16string digits);

}  // namespace jet::sql
