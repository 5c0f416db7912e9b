#pragma once
// How a column becomes a field. The engine's column is first described as the Jet OLE DB
// provider describes it (ADO data type, defined size, precision, scale, autoincrement);
// that description then gives the field's TFieldType, declared length and data size.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/field_type.h"
#include "jet/value.h"
#include "text/ansi_string.h"

namespace data {

// A column of an open row set, as the engine gives it.
struct SourceColumn {
  std::u16string name;
  jet::ColumnType type = jet::ColumnType::Text;
  int size = 0;                 // Text: characters; Binary: bytes; others unused
  std::uint8_t precision = 0;   // Numeric
  std::uint8_t scale = 0;       // Numeric
  bool autoNumber = false;      // Long autonumber
  bool fixedLength = false;     // Text or Binary of the "fixed length" kind
};

// The provider's description of a column.
struct ProviderColumn {
  std::int32_t adoType = 0;     // DataTypeEnum value
  std::int32_t definedSize = 0;
  int precision = 0;
  int scale = 0;                // negative when the provider gives none
  bool isAutoIncrement = false; // the "ISAUTOINCREMENT" column property
};

ProviderColumn DescribeColumn(const SourceColumn& column);

struct FieldTyping {
  TFieldType type = ftUnknown;
  int declaredLength = 0;
  int dataSize = 0;
};

// The field type of a described column; nullopt when the column gets no field.
// `bcd` false makes Decimal and Numeric columns ftFloat.
std::optional<FieldTyping> TypeField(const ProviderColumn& column, bool bcd = true);

// Bytes one value of the type takes in the record buffer.
int DataSizeOf(TFieldType type, int declaredLength);

// Field names for the columns in order (Windows-1251, '?' for characters the code page
// lacks): an empty name becomes "COLUMN<n>", a name an earlier field already has
// becomes "<name>_<n>", n the first number from 1 that gives a new name. Names are
// compared without regard to letter case.
std::vector<text::AnsiString> NameFields(const std::vector<std::u16string>& columnNames);

}  // namespace data
