#pragma once
// Complex columns of ACE files (attachments, multi-value lists, version histories of
// append-only memos): a row holds a key; the values live in a hidden "flat" table named
// by MSysComplexColumns, one row per value, beside a template table whose columns tell
// the kind. Values read as one text: the values joined by "; " (attachments by their
// file names); a key with no values reads as null.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/schema.h"

namespace jet {

class ComplexColumns {
 public:
  explicit ComplexColumns(const Database::Impl& database) : database_(database) {}

  // Sets the kind of every Complex column of `table`.
  void describe(TableDef& table) const;
  // Replaces the key of a Complex column's value by the text of its values.
  void resolve(const ColumnDef& column, Value& value) const;
  void resolve(const TableDef& table, std::vector<Value>& row) const;

 private:
  struct Values {
    ComplexKind kind = ComplexKind::Unknown;
    bool found = false;  // false: the hidden tables are missing; keys stay keys
    std::map<std::int32_t, std::u16string> textByKey;
  };
  const Values& valuesOf(std::int32_t complexId) const;
  Values load(std::int32_t complexId) const;

  const Database::Impl& database_;
  mutable std::map<std::int32_t, Values> byId_;
};

// A cursor giving the values of Complex columns instead of their keys.
std::unique_ptr<TableCursor> ResolveComplexColumns(std::unique_ptr<TableCursor> cursor, const TableDef& table,
                                                   const ComplexColumns& columns);

}  // namespace jet
