#pragma once
// The table report: the table's name, one line per column (name, two tabs, type text,
// data size) and the record count, appended line by line to Memo3.
#include <span>

#include "data/field_type.h"
#include "reports/info_view.h"
#include "text/ansi_string.h"

namespace reports {

// The type text of a field type; several texts keep trailing blanks ("Boolean  ").
// Types without a text give "?-" and the value ("?-39").
text::AnsiString FieldTypeText(data::TFieldType type);

// name (trimmed) + "\t\t" + type text + " (" + data size + ")".
text::AnsiString TableReportColumnLine(const text::AnsiString& fieldName, data::TFieldType type,
                                       int dataSize);

// The table dataset the report opens (ADOTable1); see reports/ado_table_dataset.h.
class TableDataset {
 public:
  virtual ~TableDataset() = default;
  virtual void Close() = 0;
  virtual void SetTableName(const text::AnsiString& name) = 0;
  virtual void Open() = 0;
  virtual int FieldCount() = 0;
  virtual text::AnsiString FieldName(int index) = 0;  // from 0
  virtual data::TFieldType FieldType(int index) = 0;
  virtual int FieldDataSize(int index) = 0;
  virtual int RecordCount() = 0;
};

// The table selector ComboBox1: its entries and the selected index (-1: none).
struct TableSelector {
  std::span<const text::AnsiString> items;
  int itemIndex = -1;
};

// Writes the report of the selected table into Memo3 and shows Panel5; returns at once,
// changing nothing, when not connected, the selector is empty, nothing is selected or
// the entry is blank. Dataset failures pass to the caller (Memo3 keeps what was written,
// the panels stay hidden). The dataset stays open on the table.
void ShowTableInfo(InfoView& view, bool connected, const TableSelector& selector,
                   TableDataset& table);

}  // namespace reports
