#pragma once
// The storage engine's tables as SQLite virtual tables (a module per table, jt<n>): read-only,
// rows come from Database::scan or, for equality and range conditions on the leading
// columns of an index, from Database::seek. The rowid of a row is its RowId
// (page << 16 | slot), so changes can find the row again.
#include <map>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "jet/database.h"

namespace jet::sql {

std::int64_t EncodeRowId(RowId id);
RowId DecodeRowId(std::int64_t value);

class VirtualTables {
 public:
  VirtualTables(sqlite3* connection, Database& database);
  ~VirtualTables();
  VirtualTables(const VirtualTables&) = delete;
  VirtualTables& operator=(const VirtualTables&) = delete;

  // SQLite name of the virtual table over `table` (made on first use).
  std::u16string nameFor(const TableDef& table);
  // Drops every virtual table (after a definition changed).
  void reset();

  struct Context;

 private:
  sqlite3* connection_;
  std::unique_ptr<Context> context_;
  std::map<std::u16string, std::u16string> names_;  // upper-cased table name -> SQLite name
};

}  // namespace jet::sql
