#pragma once
// Writes one statement value into its field's place in a record, checking that it
// fits: text of at most the field's width (CHAR), a valid date (DATE), True/False
// (BIT), a whole number of at most the field's width (INTEGER), a finite number
// (FLOAT). NULL and the empty text leave the field blank (unknown for BIT).
#include <span>
#include <string_view>

#include "dbase/field.h"
#include "dbase/statement.h"

namespace dbase {

// `slot` is the field's bytes inside the record (width bytes). Throws dbase::Error
// naming the column (`columnName`, Windows-1251) when the value does not fit.
void EncodeValue(const Field& field, std::string_view columnName, const Value& value, std::span<char> slot);

// A field with no value: blanks, or '?' for a logical field.
void EncodeBlank(const Field& field, std::span<char> slot);

}  // namespace dbase
