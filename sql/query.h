#pragma once
// The query dataset RunSql runs statements on (ADOQuery1). AdoQuery binds it to the
// data layer; tests may give their own rows. Failures are text::Exception.
#include "data/ado_query.h"
#include "text/ansi_string.h"

namespace sql {

class Query {
 public:
  virtual ~Query() = default;
  virtual void ClearStatement() = 0;                            // SQL lines cleared
  virtual void AddStatementLine(const text::AnsiString& line) = 0;
  virtual void Open() = 0;                                      // row-returning statement
  virtual void Close() = 0;
  virtual int RecordCount() = 0;
  virtual bool Eof() = 0;
  virtual void Next() = 0;
  virtual int FieldCount() = 0;
  virtual text::AnsiString FieldName(int index) = 0;            // Fields[index], from 0
  // FieldByNumber(number).AsString, number from 1, written into `out`.
  virtual void FieldText(int number, text::AnsiString& out) = 0;
  virtual int ExecSQL() = 0;                                    // rows affected
  // Keeps the open result in one committed state of the file while the holder lives.
  virtual std::shared_ptr<void> HoldState() { return nullptr; }
};

class AdoQuery : public Query {
 public:
  explicit AdoQuery(data::TADOQuery& query) : query_(query) {}
  void ClearStatement() override { query_.SQL().Clear(); }
  void AddStatementLine(const text::AnsiString& line) override { query_.SQL().Add(line); }
  void Open() override { query_.Open(); }
  void Close() override { query_.Close(); }
  int RecordCount() override { return query_.RecordCount(); }
  bool Eof() override { return query_.Eof(); }
  void Next() override { query_.Next(); }
  int FieldCount() override { return query_.FieldCount(); }
  text::AnsiString FieldName(int index) override { return query_.Fields().Fields(index).FieldName(); }
  void FieldText(int number, text::AnsiString& out) override {
    out = query_.FieldByNumber(number).AsString();
  }
  int ExecSQL() override { return query_.ExecSQL(); }
  std::shared_ptr<void> HoldState() override { return query_.HoldState(); }

 private:
  data::TADOQuery& query_;
};

}  // namespace sql
