#include "migrate/sql_text.h"

namespace migrate {

std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + QuoteName(names[i]);
  return out;
}

std::string IndexColumnList(const TargetIndex& index) {
  std::string out;
  for (std::size_t i = 0; i < index.columns.size(); ++i)
    out += (i ? ", " : "") + QuoteName(index.columns[i].first) + (index.columns[i].second ? "" : " DESC");
  return out;
}

std::string CreateIndexSql(const TargetTable& table, const TargetIndex& index) {
  return std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + QuoteName(index.name) + " ON " +
         QuoteName(table.name) + " (" + IndexColumnList(index) + ")";
}

std::string ForeignKeySql(const TargetForeignKey& key) {
  return "CONSTRAINT " + QuoteName(key.name) + " FOREIGN KEY (" + NameList(key.columns) + ") REFERENCES " +
         QuoteName(key.referencedTable) + " (" + NameList(key.referencedColumns) + ") ON UPDATE " +
         (key.cascadeUpdates ? "CASCADE" : "NO ACTION") + " ON DELETE " +
         (key.cascadeDeletes ? "CASCADE" : key.deleteSetsNull ? "SET NULL" : "NO ACTION");
}

std::string ColumnSql(const TargetColumn& column) {
  std::string out = QuoteName(column.name) + " " + column.type;
  if (column.notNull) out += " NOT NULL";
  if (column.defaultSql) out += " DEFAULT " + *column.defaultSql;
  return out;
}

}  // namespace migrate
