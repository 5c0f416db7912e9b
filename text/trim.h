#pragma once
// Trimming removes leading and trailing characters of codes 0 to 32; inner ones stay.
#include <string>
#include <string_view>

#include "text/ansi_string.h"

namespace text {

AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);
std::u16string Trim(std::u16string_view s);
// Trims the part of `s` from `from` on, in place (a value just appended to a line).
void TrimTail(std::string& s, std::size_t from);

}  // namespace text
