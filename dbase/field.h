#pragma once
// One field of a .dbf record: its stored name (at most 10 characters), type letter,
// width and decimal count, as the field descriptor holds them.
#include <cstdint>
#include <string>

namespace dbase {

enum class FieldType : char {
  Character = 'C',  // text, blank-padded
  Date = 'D',       // YYYYMMDD or blanks
  Logical = 'L',    // T, F or ? (unknown)
  Numeric = 'N',    // right-aligned decimal text
  Float = 'F',      // right-aligned decimal text, floating point
};

struct Field {
  std::string name;  // Windows-1251, 1 to 10 bytes
  FieldType type = FieldType::Character;
  std::uint8_t width = 0;
  std::uint8_t decimals = 0;
};

// Widths the driver gives the column types of CREATE TABLE.
inline constexpr std::uint8_t kCharWidth = 254;
inline constexpr std::uint8_t kDateWidth = 8;
inline constexpr std::uint8_t kLogicalWidth = 1;
inline constexpr std::uint8_t kIntegerWidth = 11;
inline constexpr std::uint8_t kFloatWidth = 20;
inline constexpr std::uint8_t kFloatDecimals = 6;
inline constexpr std::size_t kMaxFieldNameLength = 10;
inline constexpr std::size_t kMaxFields = 255;

}  // namespace dbase
