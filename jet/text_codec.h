#pragma once
// Jet 4 text as stored: UCS-2 little-endian, or "compressed Unicode" (0xFF 0xFE marker,
// then runs of one-byte characters and two-byte characters toggled by 0x00 bytes).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

std::u16string DecodeText(std::span<const std::uint8_t> stored);
// The same into an existing string (reusing its storage).
void DecodeTextInto(std::span<const std::uint8_t> stored, std::u16string& out);
// The stored form of a text: compressed (the marker, then one byte per character) when
// `compress` is asked for and every character fits a byte (at most 1024 of them), else
// UCS-2 little-endian.
std::vector<std::uint8_t> EncodeText(std::u16string_view text, bool compress);
// UCS-2 little-endian without a marker (names in definitions and properties).
std::u16string DecodeUcs2(std::span<const std::uint8_t> stored);
// UTF-8 form of a UTF-16 text (unpaired surrogates become U+FFFD).
std::string ToUtf8(std::u16string_view text);
void AppendUtf8(std::string& out, std::u16string_view text);
// Writes the UTF-8 form to `out` (room for 3 bytes per unit) and returns its length.
std::size_t WriteUtf8(char* out, std::u16string_view text);
std::u16string FromUtf8(std::string_view utf8);
// Case-insensitive comparison key of a name: upper case of Latin, Latin-1 and Cyrillic.
std::u16string FoldName(std::u16string_view name);

}  // namespace jet
