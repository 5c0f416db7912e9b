#pragma once
// One classifying letter per field, deciding the DBF column type and how values are
// written: s (CHAR, string literal), d (DATE, string literal), b (BIT, bare),
// i (INTEGER, bare), f (FLOAT, bare).
#include <string_view>

#include "data/dataset.h"
#include "data/field_type.h"
#include "text/ansi_string.h"

namespace exports {

// Letter of one field type. Types without a fixed classification get a letter that
// gives a usable column: date-time stamps 'd', everything else (byte strings, GUIDs,
// wide memos, fixed characters, ...) 's' as text.
char SignatureLetter(data::TFieldType type);

// Letters of the dataset's fields in order; empty with no fields or 255 fields or more.
text::AnsiString FieldTypeSignature(data::TDataSet& dataset);

// The text unchanged up to 254 characters, else its first 254 (a view into `value`).
std::string_view TruncateTo254(std::string_view value);

}  // namespace exports
