#include "jet/write/check_relationships.h"

#include <algorithm>

#include "jet/error.h"
#include "jet/text_codec.h"

namespace jet::write {

namespace {

constexpr std::size_t kShownPerRelationship = 5;

// The child's foreign-key index bears the relationship's name and names the parent's,
// which names it back.
void CheckForeignKeyIndexes(Session& s, const RelationshipRule& rule, CheckReport& report) {
  const TableLayout& child = s.layout(rule.child);
  const TableLayout& parent = s.layout(rule.parent);
  const auto named = std::find_if(child.logicalIndexes.begin(), child.logicalIndexes.end(),
                                  [&](const LayoutLogicalIndex& li) { return li.type == 2 && SameName(li.name, rule.name); });
  if (named == child.logicalIndexes.end()) {
    report.problems.push_back(rule.describe() + ": table " + ToUtf8(rule.child) + " has no foreign-key index for it");
    return;
  }
  const auto back = std::find_if(parent.logicalIndexes.begin(), parent.logicalIndexes.end(), [&](const LayoutLogicalIndex& li) {
    return std::int32_t(li.number) == named->relIndex && li.type == 2;
  });
  if (named->relTablePage != parent.page || back == parent.logicalIndexes.end() ||
      back->relTablePage != child.page || back->relIndex != std::int32_t(named->number))
    report.problems.push_back(rule.describe() + ": the foreign-key indexes of its two tables do not name each other");
}

}  // namespace

void CheckRelationships(Session& s, CheckReport& report) {
  std::shared_ptr<const std::vector<RelationshipRule>> rules;
  try {
    rules = s.relationshipRules();
  } catch (const Error& e) {
    report.problems.push_back(std::string("relationships cannot be read: ") + e.what());
    return;
  }
  for (const auto& rule : *rules) {
    if (!rule.enforced()) continue;
    try {
      const auto positions = rule.childPositions(s.layout(rule.child));
      std::size_t shown = 0;
      for (const auto& row : s.rows(rule.child)) {
        const auto values = ValuesAt(row.values, positions);
        if (std::all_of(values.begin(), values.end(), IsNull) || s.hasParent(rule, values)) continue;
        if (shown++ < kShownPerRelationship)
          report.problems.push_back(rule.describe() + ": row " + std::to_string(row.id.page) + ":" +
                                    std::to_string(row.id.slot) + " of table " + ToUtf8(rule.child) +
                                    " names no row of table " + ToUtf8(rule.parent));
      }
      CheckForeignKeyIndexes(s, rule, report);
    } catch (const Error& e) {
      report.problems.push_back(rule.describe() + ": " + e.what());
    }
  }
}

}  // namespace jet::write
