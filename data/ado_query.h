#pragma once
// A query dataset: the SQL text in SQL() (lines joined by CR LF) runs on the connection;
// Open for a row-returning statement, ExecSQL for any other (rows affected).
#include "data/connection.h"
#include "data/dataset.h"
#include "data/strings.h"

namespace data {

class TADOQuery : public TDataSet {
 public:
  TADOQuery() = default;
  ~TADOQuery() override;
  void SetConnection(TADOConnection* connection) { connection_ = connection; }
  TADOConnection* Connection() const { return connection_; }
  TStrings& SQL() { return sql_; }
  int ExecSQL();  // rows affected; EDatabaseError with the engine's message

 protected:
  std::unique_ptr<RowSource> CreateRowSource() override;

 private:
  TADOConnection* connection_ = nullptr;
  TStrings sql_;
};

}  // namespace data
