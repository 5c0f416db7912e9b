#pragma once
// A Jet database's schema as the target database will hold it: tables with typed
// columns, keys, indexes and foreign keys, and the saved select queries that became
// views. Names are already the target's (UTF-8, unquoted); SQL pieces are the target's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/schema.h"
#include "migrate/dialect.h"

namespace migrate {

struct TargetColumn {
  std::string name;
  std::string type;                  // column type as SQL
  bool notNull = false;
  std::optional<std::string> defaultSql;
  bool identity = false;             // numbered by the target (Jet autonumber)
  std::int64_t nextIdentity = 1;     // next number the autonumber would give
  const jet::ColumnDef* source = nullptr;
};

struct TargetIndex {
  std::string name;
  std::vector<std::pair<std::string, bool>> columns;  // (column, ascending)
  bool unique = false;
};

struct TargetForeignKey {
  std::string name;
  std::vector<std::string> columns;
  std::string referencedTable;
  std::vector<std::string> referencedColumns;
  bool cascadeUpdates = false;
  bool cascadeDeletes = false;
  bool deleteSetsNull = false;
};

struct TargetTable {
  std::shared_ptr<const jet::TableDef> definition;  // the columns' `source`
  std::u16string jetName;
  std::string name;
  std::vector<TargetColumn> columns;   // in the Jet table's column order
  std::string primaryKeyName;
  std::vector<std::string> primaryKey; // empty: none
  std::vector<TargetIndex> indexes;    // other indexes
  std::vector<TargetForeignKey> foreignKeys;
};

struct TargetView {
  std::u16string jetName;
  std::string name;
  std::string select;  // the query in the target's SQL
};

struct TargetSchema {
  std::vector<TargetTable> tables;
  std::vector<TargetView> views;
  // What did not move as it was (defaults, relationships, queries, shortened names).
  std::vector<std::string> notes;
};

}  // namespace migrate
