#pragma once
// One column of an open dataset: name, data type, data size and the current row's
// value. A field reads its value from its dataset's current record.
#include <string>

#include "data/field_type.h"
#include "jet/value.h"
#include "text/ansi_string.h"

namespace data {

class TDataSet;

class TField {
 public:
  TField(TDataSet& owner, int index, text::AnsiString name, TFieldType type, int dataSize,
         jet::ColumnType columnType);

  const text::AnsiString& FieldName() const { return name_; }  // Windows-1251
  TFieldType DataType() const { return type_; }
  int DataSize() const { return dataSize_; }
  int Index() const { return index_; }
  // The engine's column type behind the field (for editing and exports).
  jet::ColumnType ColumnType() const { return columnType_; }

  // The current record's value.
  const jet::Value& Value() const;
  bool IsNull() const;
  // Text form in Windows-1251: integers in decimal; floating values as the shortest text
  // that reads back to the same value with '.'; Currency and Decimal in plain decimal;
  // Yes/No "True"/"False"; dates "dd.mm.yyyy" plus " hh:nn:ss" when the time is not
  // midnight; Replication ID in braces; Memo as its text; Binary/OLE as lower-case hex;
  // null as the empty text.
  text::AnsiString AsString() const;
  // The same text form with every Unicode character kept (the grid shows this).
  std::u16string AsUnicode() const;

  // Editing (dataset in edit or insert state): sets the value of the pending record.
  void SetValue(jet::Value value);
  // Parses the user's text into the column's type; throws EDatabaseError when it does
  // not convert. An empty text sets null.
  void SetAsUnicode(std::u16string_view text);

 private:
  TDataSet& owner_;
  int index_;
  text::AnsiString name_;
  TFieldType type_;
  int dataSize_;
  jet::ColumnType columnType_;
};

// Text forms of a value for a field of the given type (shared by TField and the grid).
std::u16string FormatValueUnicode(const jet::Value& value);
text::AnsiString FormatValueAnsi(const jet::Value& value);
// FormatValueAnsi's text appended to `out` (walks over many values reuse one buffer).
void AppendValueAnsi(std::string& out, const jet::Value& value);

}  // namespace data
