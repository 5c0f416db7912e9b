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
// Shortest decimal text that reads back to the same value, '.' separator: plain
// decimal for magnitudes from 1e-6 to below 1e21 ("0.1", "100000000000000000000",
// "0.000001"), the exponent form outside it ("1e+21", "1e-07"); "inf", "-inf", "nan".
std::string ShortestDouble(double value);
std::string ShortestFloat(float value);
// The same texts appended to `out` (walks over many values reuse one buffer).
void AppendShortestDouble(std::string& out, double value);
void AppendShortestFloat(std::string& out, float value);

}  // namespace text
