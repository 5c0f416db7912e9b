#pragma once
// Character code table of the General text sort order (see index_key_codes.cpp).
#include <cstddef>
#include <cstdint>

namespace jet::index_codes {

struct CharCode {
  std::uint16_t ch;
  char kind;                 // S G I U P Z X
  std::uint8_t inlineLength;
  std::uint8_t inlineBytes[2];
  std::uint8_t extraLength;  // I and Z: extra codes; U: unprintable codes
  std::uint8_t extraBytes[2];
  std::uint8_t flagCode;     // Z: 2 or 3
  std::uint8_t modifier;     // P: added to the last extra code
};

extern const CharCode kCharCodes[];   // sorted by ch
extern const std::size_t kCharCodeCount;

}  // namespace jet::index_codes
