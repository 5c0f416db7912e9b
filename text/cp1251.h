#pragma once
// Windows-1251 <-> Unicode. All 256 codes map (0x98, unassigned in the code page,
// maps to U+0098 and back). A character without a Windows-1251 form becomes '?'.
#include <string>
#include <string_view>

#include "text/ansi_string.h"

namespace text {

std::u16string Cp1251ToUtf16(std::string_view ansi);
AnsiString Utf16ToCp1251(std::u16string_view wide);
std::string Cp1251ToUtf8(std::string_view ansi);
AnsiString Utf8ToCp1251(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view wide);
// Malformed UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// One character each way; Utf16 code unit -> Windows-1251 byte or '?'.
char16_t Cp1251CharToUtf16(unsigned char c);
char Utf16CharToCp1251(char16_t c);

}  // namespace text
