#pragma once
// Test doubles for the SQL workbench: a query over rows the test gives, and a results
// view and run controls that record what RunSql does.
#include <optional>
#include <string>
#include <vector>

#include "data/error.h"
#include "sql/query.h"
#include "sql/results_view.h"
#include "text/cp1251.h"

namespace sqltest {

struct RowsQuery : sql::Query {
  std::vector<text::AnsiString> names;
  std::vector<std::vector<text::AnsiString>> rows;  // a NULL is the empty text
  std::optional<int> recordCount;                   // RecordCount when not rows.size()
  int failAtRow = -1;                               // Next onto this row throws
  int affected = 0;
  bool execFails = false;

  std::vector<text::AnsiString> statement;
  bool open = false;
  int current = 0;
  std::vector<std::string> calls;

  void ClearStatement() override { statement.clear(); calls.push_back("ClearStatement"); }
  void AddStatementLine(const text::AnsiString& l) override { statement.push_back(l); }
  void Open() override {
    calls.push_back("Open");
    if (execFails) throw data::EDatabaseError("Syntax error in FROM clause.");
    open = true;
    current = 0;
  }
  void Close() override { open = false; calls.push_back("Close"); }
  int RecordCount() override { return recordCount.value_or(static_cast<int>(rows.size())); }
  bool Eof() override { return !open || current >= static_cast<int>(rows.size()); }
  void Next() override {
    ++current;
    if (current == failAtRow) throw data::EDatabaseError("Read failed");
  }
  int FieldCount() override { return open ? static_cast<int>(names.size()) : 0; }
  text::AnsiString FieldName(int i) override { return names.at(i); }
  void FieldText(int number, text::AnsiString& out) override { out = rows.at(current).at(number - 1); }
  int ExecSQL() override {
    calls.push_back("ExecSQL");
    if (execFails) throw data::EDatabaseError("Invalid SQL statement.");
    return affected;
  }
};

struct RecordingView : sql::ResultsView, sql::RunControls {
  std::vector<text::AnsiString> lines;
  std::vector<std::string> events;   // everything but AddLine, in order
  std::vector<text::AnsiString> messages;

  void Clear() override { lines.clear(); events.push_back("Clear"); }
  void AddLine(const text::AnsiString& line) override { lines.push_back(line); }
  void SetColor(sql::TColor c) override { events.push_back("Color " + std::to_string(c)); }
  void SetCursor(sql::TCursor c) override { events.push_back("Cursor " + std::to_string(c)); }
  void SetFontSize(int s) override { events.push_back("FontSize " + std::to_string(s)); }
  void Repaint() override { events.push_back("Repaint"); }
  void SetFocus() override { events.push_back("Focus"); }
  void SetRunEnabled(bool e) override { events.push_back(e ? "Enable" : "Disable"); }
  void ShowMessage(const text::AnsiString& m) override {
    messages.push_back(m);
    events.push_back("Message");
  }
  // The lines in UTF-8, for comparing with Russian texts.
  std::vector<std::string> Utf8Lines() const {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(text::Cp1251ToUtf8(l));
    return out;
  }
};

}  // namespace sqltest
