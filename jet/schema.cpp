#include "jet/schema.h"

#include "jet/table_definition.h"
#include "jet/text_codec.h"

namespace jet {

const ColumnDef* TableDef::column(std::u16string_view name) const {
  const int i = columnIndex(name);
  return i < 0 ? nullptr : &columns[static_cast<std::size_t>(i)];
}

int TableDef::columnIndex(std::u16string_view name) const {
  const std::u16string key = FoldName(name);
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (FoldName(columns[i].name) == key) return static_cast<int>(i);
  return -1;
}

int TableDef::columnIndexByNumber(std::uint16_t columnNumber) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].columnNumber == columnNumber) return static_cast<int>(i);
  return -1;
}

bool TableDef::hasComplexColumns() const {
  for (const auto& c : columns)
    if (c.type == ColumnType::Complex) return true;
  return false;
}

bool TableDef::ordersUnencodedKeys(const IndexDef& index) const {
  for (const IndexColumn& ic : index.columns) {
    const int c = columnIndexByNumber(ic.columnNumber);
    if (c < 0) continue;
    const ColumnDef& column = columns[std::size_t(c)];
    if (column.type == ColumnType::Complex || column.type == ColumnType::ExtendedDateTime ||
        (column.storedType != 0 && !IsKnownColumnType(column.storedType, FormatVersion::Ace17)))
      return true;
  }
  return false;
}

bool TableDef::ordersText(const IndexDef& index) const {
  for (const IndexColumn& ic : index.columns) {
    const int c = columnIndexByNumber(ic.columnNumber);
    if (c >= 0 && (columns[std::size_t(c)].type == ColumnType::Text || columns[std::size_t(c)].type == ColumnType::Memo))
      return true;
  }
  return false;
}

}  // namespace jet
