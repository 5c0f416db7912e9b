#include "upkeep/definition_copy.h"

#include <algorithm>

namespace upkeep {

jet::NewTable NewTableOf(const jet::TableDef& table) {
  jet::NewTable out;
  out.name = table.name;
  for (const auto& c : table.columns) {
    jet::NewColumn n;
    n.name = c.name;
    n.type = c.type;
    if (c.type == jet::ColumnType::Text) n.textChars = std::max(1, c.textChars());
    n.precision = c.precision;
    n.scale = c.scale;
    n.required = !c.nullable;
    n.autoNumber = c.autoNumber || c.autoGuid;
    if (auto it = c.properties.find(u"DefaultValue"); it != c.properties.end())
      if (const auto* text = std::get_if<std::u16string>(&it->second)) n.defaultValue = *text;
    if (auto it = c.properties.find(u"AllowZeroLength"); it != c.properties.end())
      if (const auto* allowed = std::get_if<bool>(&it->second)) n.allowZeroLength = *allowed;
    out.columns.push_back(std::move(n));
  }
  return out;
}

std::vector<jet::NewIndex> NewIndexesOf(const jet::TableDef& table) {
  std::vector<jet::NewIndex> out;
  for (const auto& ix : table.indexes) {
    if (ix.foreignKey) continue;
    jet::NewIndex n;
    n.name = ix.name;
    n.primaryKey = ix.primaryKey;
    n.unique = ix.unique;
    n.ignoreNulls = ix.ignoreNulls;
    n.required = ix.required;
    for (const auto& ic : ix.columns) {
      const int k = table.columnIndexByNumber(ic.columnNumber);
      if (k < 0) break;
      n.columns.emplace_back(table.columns[std::size_t(k)].name, ic.ascending);
    }
    if (n.columns.size() != ix.columns.size()) continue;
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace upkeep
