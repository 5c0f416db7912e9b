#pragma once
// A table dataset: every row of one table of the connection, editable in place.
#include "data/connection.h"
#include "data/dataset.h"

namespace data {

class TADOTable : public TDataSet {
 public:
  TADOTable() = default;
  ~TADOTable() override;
  void SetConnection(TADOConnection* connection) { connection_ = connection; }
  TADOConnection* Connection() const { return connection_; }
  void SetTableName(const text::AnsiString& name) { tableName_ = name; }  // read at next open
  const text::AnsiString& TableName() const { return tableName_; }

 protected:
  std::unique_ptr<RowSource> CreateRowSource() override;

 private:
  TADOConnection* connection_ = nullptr;
  text::AnsiString tableName_;
};

}  // namespace data
