#pragma once
// Jet result types of bound expressions and how they combine.
#include <cstdint>

#include "jet/value.h"

namespace jet::sql {

struct TypeInfo {
  ColumnType type = ColumnType::Text;
  int size = 255;             // Text: characters; Binary: bytes
  std::uint8_t precision = 0, scale = 0;
  bool autoNumber = false;
  bool nullLiteral = false;   // a bare Null: takes the other operand's type
  bool largeNumber = false;   // a Large Number column's: a whole Decimal here, shown as itself
};

TypeInfo MakeType(ColumnType type);
bool IsTextType(ColumnType t);     // Text, Memo
bool IsNumericType(ColumnType t);  // Boolean .. Double, Numeric (not DateTime)
bool IsIntegerType(ColumnType t);  // Boolean, Byte, Integer, Long
// The wider of two numeric types for + - *: Byte < Integer < Long < Currency < Single <
// Double; Numeric with integers, Currency or Numeric is Numeric, else Double.
TypeInfo PromoteNumeric(const TypeInfo& a, const TypeInfo& b);
// A type both values fit: numeric promotion, Text with Memo = Memo, mixed kinds = Text.
TypeInfo CommonType(const TypeInfo& a, const TypeInfo& b);
// Byte size reported for a result column.
int StorageSize(const TypeInfo& t);

}  // namespace jet::sql
