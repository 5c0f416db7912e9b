#pragma once
// Running statements through the SQL engine and showing results as text: column
// types as "name:Type", values in the dump form (tab-separated, \N for null).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jet/database.h"
#include "jet/dump_format.h"
#include "jet/sql/engine.h"
#include "tests/support/fixtures.h"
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

// A test on a new database in a temporary folder (skipped when the storage engine
// cannot make one); a derived SetUp calls this one first and returns when skipped.
class MadeDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    db_ = CreateDatabase(dir_.path() / "made.mdb", why);
    if (!db_) GTEST_SKIP() << why;
    engine_ = std::make_unique<jet::sql::Engine>(*db_);
  }

  std::int64_t exec(const std::string& sql) { return engine_->execute(U(sql)); }
  std::string rows(const std::string& sql) { return Rows(*engine_, sql); }

  testsupport::TempDir dir_;
  std::unique_ptr<jet::Database> db_;
  std::unique_ptr<jet::sql::Engine> engine_;
};

inline std::unique_ptr<jet::Database> OpenReadOnly(const std::filesystem::path& file) {
  jet::Database::OpenOptions options;
  options.readOnly = true;
  return jet::Database::Open(file, options);
}

}  // namespace jetsqltest
