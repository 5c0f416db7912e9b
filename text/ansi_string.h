#pragma once
// The program keeps its texts as 8-bit Windows-1251 strings. AnsiString names that
// intent: a std::string whose bytes are Windows-1251 codes (positions count bytes).
#include <string>
#include <string_view>

namespace text {
using AnsiString = std::string;
}  // namespace text
