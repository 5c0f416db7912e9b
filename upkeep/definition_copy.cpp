#include "upkeep/definition_copy.h"

#include <algorithm>

#include "jet/error.h"
#include "text/cp1251.h"

namespace upkeep {

jet::NewTable NewTableOf(const jet::TableDef& table, std::span<const std::size_t> columns) {
  jet::NewTable out;
  out.name = table.name;
  for (std::size_t k : columns) {
    const jet::ColumnDef& c = table.columns.at(k);
    jet::NewColumn n;
    n.name = c.name;
    n.type = c.type;
    if (c.type == jet::ColumnType::Text) n.textChars = std::max(1, c.textChars());
    if (c.calculated) {
      // Without its expression the column would become a plain one: refused rather than changed.
      const auto e = c.properties.find(u"Expression");
      const auto* expression = e == c.properties.end() ? nullptr : std::get_if<std::u16string>(&e->second);
      if (!expression)
        throw jet::Error("column " + text::Utf16ToUtf8(c.name) + " of table " + text::Utf16ToUtf8(table.name) +
                         " is calculated but its expression cannot be read, so it cannot be carried");
      n.expression = *expression;
      n.calculatedLength = c.length;
      n.textChars = std::max(1, c.textChars());
    }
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
