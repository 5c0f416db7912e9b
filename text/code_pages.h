#pragma once
// Single-byte Windows code pages (874, 1250-1258) <-> Unicode, for texts stored in a
// file's own code page (Access 97 databases). Bytes below 0x80 are ASCII.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace text {

struct SingleByteCodePage {
  std::uint16_t number = 0;
  std::array<char16_t, 128> upperHalf{};  // Unicode of the bytes 0x80..0xFF
};

extern const std::array<SingleByteCodePage, 10> kSingleByteCodePages;

// The code page numbered `number`; nullptr when it is not a single-byte Windows code page.
const SingleByteCodePage* FindSingleByteCodePage(std::uint16_t number);

// `bytes` in `page` as UTF-16, into `out` (its storage reused).
void DecodeSingleByte(const SingleByteCodePage& page, std::span<const std::uint8_t> bytes, std::u16string& out);

}  // namespace text
