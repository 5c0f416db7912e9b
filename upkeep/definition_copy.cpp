#include "upkeep/definition_copy.h"

#include "text/cp1251.h"

namespace upkeep {
namespace {

// Properties NewColumn carries (or the column's own bits hold).
constexpr std::u16string_view kKept[] = {u"DefaultValue", u"Required", u"AllowZeroLength", u"ColumnWidth",
                                         u"ColumnOrder", u"ColumnHidden", u"GUID"};

bool Kept(std::u16string_view name) {
  for (auto k : kKept)
    if (k == name) return true;
  return false;
}

}  // namespace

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
    if (n.primaryKey) out.insert(out.begin(), std::move(n));
    else out.push_back(std::move(n));
  }
  return out;
}

std::vector<std::string> PropertiesNotKept(const jet::TableDef& table) {
  std::vector<std::string> out;
  for (const auto& c : table.columns) {
    std::string names;
    for (const auto& [name, value] : c.properties)
      if (!Kept(name)) names += (names.empty() ? "" : ", ") + text::Utf16ToUtf8(name);
    if (!names.empty()) out.push_back(text::Utf16ToUtf8(table.name + u"." + c.name) + ": " + names);
  }
  return out;
}

}  // namespace upkeep
