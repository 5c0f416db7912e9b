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
// Every reader takes a value whose bytes begin FF FE for compressed, so a value that
// begins with U+FEFF cannot be stored as plain UCS-2: it takes the compressed form,
// its one-byte characters in one-byte runs and the others in two-byte runs. A character
// with a zero byte (U+0000, U+xx00 above U+00FF) cannot stand in such a run, so such a
// value has no stored form at all.
bool BeginsWithMarker(std::u16string_view text);
bool HasStoredForm(std::u16string_view text);
// The compressed form of a value HasStoredForm accepts.
std::vector<std::uint8_t> EncodeMarkedText(std::u16string_view text);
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
