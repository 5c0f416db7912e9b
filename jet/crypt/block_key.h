#pragma once
// The per-page input of the Office ciphers and of Jet 4 page encoding: the 4-byte
// database key of the header (at 0x3E, masked region undone) with the page number
// XOR-ed in, little-endian.
#include <array>
#include <cstdint>

namespace jet::crypt {

using BlockKey = std::array<std::uint8_t, 4>;

inline BlockKey PageBlockKey(std::uint32_t databaseKey, std::uint32_t page) {
  const std::uint32_t k = databaseKey ^ page;
  return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k >> 16),
          static_cast<std::uint8_t>(k >> 24)};
}

}  // namespace jet::crypt
