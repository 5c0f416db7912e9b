#pragma once
// Numbers in text: plain decimal, a leading '-' for negatives, no grouping, no leading
// blanks or zeros.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/ansi_string.h"

namespace text {

AnsiString IntToStr(std::int64_t value);
// Whole text must be an optional sign and decimal digits (no blanks); nullopt otherwise
// or on overflow.
std::optional<std::int64_t> StrToInt(std::string_view s);
// Shortest decimal text that reads back to the same double ("0.1", "1E+20" style is
// NOT used: plain or exponent form as std::to_chars shortest gives), '.' separator.
std::string ShortestDouble(double value);
std::string ShortestFloat(float value);

}  // namespace text
