#pragma once
// Upper and lower case by the Windows-1251 letters: Latin A-Z, Cyrillic А-Я (0xC0-0xDF
// with 0xE0-0xFF), Ё/ё (0xA8/0xB8) and the other Cyrillic pairs of the code page
// (Ђ/ђ, Ѓ/ѓ, Љ/љ, Њ/њ, Ќ/ќ, Ћ/ћ, Џ/џ, Ў/ў, Ј/ј, Ґ/ґ, Є/є, Ї/ї, І/і, Ѕ/ѕ).
#include <string>
#include <string_view>

#include "text/ansi_string.h"

namespace text {

char UpperChar(char c);
char LowerChar(char c);
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);
// Equal after both are upper-cased.
bool SameText(std::string_view a, std::string_view b);

}  // namespace text
