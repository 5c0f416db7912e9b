#include "jet/write/relationship_rule.h"

#include <algorithm>
#include <map>

#include "jet/error.h"
#include "jet/text_codec.h"

namespace jet::write {

namespace {

int ColumnAt(const TableLayout& layout, std::u16string_view name) {
  for (std::size_t i = 0; i < layout.columns.size(); ++i)
    if (SameName(layout.columns[i].name, name)) return int(i);
  throw Error(text::ErrorKind::Damaged, "damaged database: MSysRelationships has no column " + ToUtf8(name));
}

std::u16string TextAt(const std::vector<Value>& row, int column) {
  const auto* s = std::get_if<std::u16string>(&row[std::size_t(column)]);
  return s ? *s : std::u16string();
}

std::int32_t NumberAt(const std::vector<Value>& row, int column) {
  const Value& v = row[std::size_t(column)];
  if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
  if (const auto* s = std::get_if<std::int16_t>(&v)) return *s;
  return 0;
}

std::string Columns(const std::u16string& table, const std::vector<std::u16string>& columns) {
  std::string out = ToUtf8(table) + ".";
  if (columns.size() != 1) out += "(";
  for (std::size_t i = 0; i < columns.size(); ++i) out += (i ? ", " : "") + ToUtf8(columns[i]);
  if (columns.size() != 1) out += ")";
  return out;
}

std::vector<std::size_t> Positions(const TableLayout& layout, const RelationshipRule& rule, const std::u16string& table,
                                   const std::vector<std::u16string>& columns) {
  std::vector<std::size_t> positions;
  for (const auto& name : columns) {
    std::size_t i = 0;
    while (i < layout.columns.size() && !SameName(layout.columns[i].name, name)) ++i;
    if (i == layout.columns.size())
      throw Error(text::ErrorKind::Damaged, "damaged database: " + rule.describe() + " names column '" + ToUtf8(name) + "' that table '" +
                  ToUtf8(table) + "' lacks");
    positions.push_back(i);
  }
  return positions;
}

}  // namespace

std::vector<std::size_t> RelationshipRule::childPositions(const TableLayout& layout) const {
  return Positions(layout, *this, child, childColumns);
}

std::vector<std::size_t> RelationshipRule::parentPositions(const TableLayout& layout) const {
  return Positions(layout, *this, parent, parentColumns);
}

std::vector<Value> ValuesAt(const std::vector<Value>& row, const std::vector<std::size_t>& positions) {
  std::vector<Value> out;
  out.reserve(positions.size());
  for (std::size_t p : positions) out.push_back(p < row.size() ? row[p] : Value{});
  return out;
}

std::string RelationshipRule::describe() const {
  return "relationship '" + ToUtf8(name) + "': " + Columns(child, childColumns) + " -> " + Columns(parent, parentColumns);
}

std::string RelationshipRule::relatedRecordRequired() const {
  return "You cannot add or change a record because a related record is required in table '" + ToUtf8(parent) +
         "'. (" + describe() + ")";
}

std::string RelationshipRule::relatedRecordsExist() const {
  return "The record cannot be deleted or changed because table '" + ToUtf8(child) +
         "' includes related records. (" + describe() + ")";
}

std::vector<RelationshipRule> ReadRelationshipRules(const TableLayout& layout, std::span<const std::vector<Value>> rows) {
  const int name = ColumnAt(layout, u"szRelationship"), grbit = ColumnAt(layout, u"grbit"),
            order = ColumnAt(layout, u"icolumn"), object = ColumnAt(layout, u"szObject"),
            column = ColumnAt(layout, u"szColumn"), referenced = ColumnAt(layout, u"szReferencedObject"),
            referencedColumn = ColumnAt(layout, u"szReferencedColumn");
  struct Pair {
    std::int32_t order;
    std::u16string child, parent;
  };
  std::vector<RelationshipRule> rules;
  std::vector<std::vector<Pair>> pairs;
  for (const auto& row : rows) {
    if (row.size() != layout.columns.size()) continue;
    const std::u16string relName = TextAt(row, name);
    auto it = std::find_if(rules.begin(), rules.end(), [&](const RelationshipRule& r) { return SameName(r.name, relName); });
    if (it == rules.end()) {
      RelationshipRule r;
      r.name = relName;
      r.child = TextAt(row, object);
      r.parent = TextAt(row, referenced);
      r.flags = NumberAt(row, grbit);
      rules.push_back(std::move(r));
      pairs.emplace_back();
      it = rules.end() - 1;
    }
    pairs[std::size_t(it - rules.begin())].push_back({NumberAt(row, order), TextAt(row, column), TextAt(row, referencedColumn)});
  }
  for (std::size_t i = 0; i < rules.size(); ++i) {
    std::stable_sort(pairs[i].begin(), pairs[i].end(), [](const Pair& a, const Pair& b) { return a.order < b.order; });
    for (auto& p : pairs[i]) {
      rules[i].childColumns.push_back(std::move(p.child));
      rules[i].parentColumns.push_back(std::move(p.parent));
    }
  }
  return rules;
}

}  // namespace jet::write
