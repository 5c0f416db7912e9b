#pragma once
// The table report's dataset on a data-layer table dataset (ADOTable1).
#include "data/ado_table.h"
#include "reports/table_report.h"

namespace reports {

class AdoTableDataset : public TableDataset {
 public:
  explicit AdoTableDataset(data::TADOTable& table) : table_(table) {}
  void Close() override { table_.Close(); }
  void SetTableName(const text::AnsiString& name) override { table_.SetTableName(name); }
  void Open() override { table_.Open(); }
  int FieldCount() override { return table_.FieldCount(); }
  text::AnsiString FieldName(int index) override { return table_.Fields().Fields(index).FieldName(); }
  data::TFieldType FieldType(int index) override { return table_.Fields().Fields(index).DataType(); }
  int FieldDataSize(int index) override { return table_.Fields().Fields(index).DataSize(); }
  int RecordCount() override { return table_.RecordCount(); }

 private:
  data::TADOTable& table_;
};

// ShowTableInfo on ADOConnection1 and ADOTable1.
inline void ShowTableInfo(InfoView& view, data::TADOConnection& connection,
                          const TableSelector& selector, data::TADOTable& table) {
  AdoTableDataset dataset(table);
  ShowTableInfo(view, connection.Connected(), selector, dataset);
}

}  // namespace reports
