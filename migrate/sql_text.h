#pragma once
// Pieces of DDL both targets write the same way.
#include <string>
#include <vector>

#include "migrate/target_schema.h"

namespace migrate {

// "a", "b"
std::string NameList(const std::vector<std::string>& names);
// "a" DESC, "b"
std::string IndexColumnList(const TargetIndex& index);
// CREATE [UNIQUE] INDEX "name" ON "table" (...)
std::string CreateIndexSql(const TargetTable& table, const TargetIndex& index);
// CONSTRAINT "name" FOREIGN KEY (...) REFERENCES "t" (...) ON UPDATE ... ON DELETE ...
std::string ForeignKeySql(const TargetForeignKey& key);
// "name" type [NOT NULL] [DEFAULT ...]: a column without its numbering.
std::string ColumnSql(const TargetColumn& column);

}  // namespace migrate
