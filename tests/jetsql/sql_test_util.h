#pragma once
// Running statements through the SQL engine and showing results as text: column
// types as "name:Type", values in the dump form (tab-separated, \N for null).
#include <memory>
#include <string>

#include "jet/database.h"
#include "jet/dump_format.h"
#include "jet/sql/engine.h"
#include "text/cp1251.h"

namespace jetsqltest {

inline std::u16string U(const std::string& utf8) { return text::Utf8ToUtf16(utf8); }

inline std::string ColumnsOf(const jet::sql::ResultSet& rs) {
  std::string out;
  for (const auto& c : rs.columns()) {
    if (!out.empty()) out += ',';
    out += text::Utf16ToUtf8(c.name) + ":" + jet::ColumnTypeName(c.type);
  }
  return out;
}

// Rows joined by '|', values by tabs.
inline std::string RowsOf(jet::sql::ResultSet& rs) {
  std::string out;
  bool first = true;
  while (rs.next()) {
    std::string line;
    jet::AppendDumpRow(line, rs.row());
    line.pop_back();  // the line feed
    out += (first ? "" : "|") + line;
    first = false;
  }
  return out;
}

inline std::string Rows(jet::sql::Engine& engine, const std::string& sql) {
  auto rs = engine.query(U(sql));
  return RowsOf(*rs);
}

inline std::string Columns(jet::sql::Engine& engine, const std::string& sql) {
  auto rs = engine.query(U(sql));
  return ColumnsOf(*rs);
}

// A new, empty database at `file`, open for changes; null with the reason in `why` when
// the storage engine cannot make one.
inline std::unique_ptr<jet::Database> CreateDatabase(const std::filesystem::path& file, std::string& why) {
  try {
    jet::Database::Create(file);
  } catch (const jet::ReadOnlyError& e) {
    why = std::string("the storage engine cannot create databases: ") + e.what();
    return nullptr;
  }
  return jet::Database::Open(file, {});
}

inline std::unique_ptr<jet::Database> OpenReadOnly(const std::filesystem::path& file) {
  jet::Database::OpenOptions options;
  options.readOnly = true;
  return jet::Database::Open(file, options);
}

}  // namespace jetsqltest
