#pragma once
// Names of catalog codes as the structure report prints them.
#include <cstdint>

namespace reports {

// DataTypeEnum value -> "adInteger", ...; "unknown" for a value without a name.
const char* ColumnTypeWord(std::int32_t type);
// KeyTypeEnum value -> "KeyPrimary", "KeyForeign", "KeyUnique"; "unknown" otherwise.
const char* KeyTypeWord(std::int32_t type);

}  // namespace reports
