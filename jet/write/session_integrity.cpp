// Referential integrity inside the write engine: every enforced relationship of
// MSysRelationships is checked on each row change, and its cascades run as changes of
// the same statement, so a refusal anywhere down a cascade undoes the whole statement.
// Lookups go through an index on the relationship's columns where the table has one.
#include <algorithm>

#include "jet/error.h"
#include "jet/index_key.h"
#include "jet/text_codec.h"
#include "jet/write/row_values.h"
#include "jet/write/session_internal.h"

namespace jet::write {

namespace {

constexpr int kMaxCascadeDepth = 64;
// Lookups one by one in a parent index (each a walk down its pages) before all its keys
// are read at once.
constexpr std::size_t kLookupsBeforeReadingAll = 256;

bool AllNull(const std::vector<Value>& values) { return std::all_of(values.begin(), values.end(), IsNull); }

// `values` as the columns at `positions` hold them; nullopt when a column cannot hold one
// (then no row of that table has it).
std::optional<std::vector<Value>> AsColumns(const TableLayout& layout, const std::vector<std::size_t>& positions,
                                            std::vector<Value> values) {
  try {
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = CoerceToColumn(layout.columns[positions[k]], std::move(values[k]));
  } catch (const Error&) {
    return std::nullopt;
  }
  return values;
}

// Values compared as an index compares them (text without regard to case).
ByteVec MatchKey(const TableLayout& layout, const std::vector<std::size_t>& positions, const std::vector<Value>& values,
                 TextKeyOrder textOrder) {
  IndexKey key;
  for (std::size_t k = 0; k < positions.size(); ++k)
    AppendIndexKeyColumn(key, layout.columns[positions[k]].type, values[k], true, textOrder);
  return key;
}

// A real index over exactly the columns at `positions` (a unique one first), and its key
// for `values`.
struct IndexLookup {
  std::size_t real;
  ByteVec key;
};

std::optional<IndexLookup> LookupThroughIndex(const TableLayout& layout, const std::vector<std::size_t>& positions,
                                              const std::vector<Value>& values, TextKeyOrder textOrder) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < layout.realIndexes.size(); ++i) {
    const auto& ri = layout.realIndexes[i];
    if (ri.columns.size() != positions.size()) continue;
    bool covers = std::all_of(positions.begin(), positions.end(), [&](std::size_t p) {
      return std::any_of(ri.columns.begin(), ri.columns.end(), [&](const LayoutIndexColumn& ic) { return ic.number == layout.columns[p].number; });
    });
    if (covers && (!found || (ri.unique() && !layout.realIndexes[*found].unique()))) found = i;
  }
  if (!found) return std::nullopt;
  IndexLookup lookup{*found, {}};
  for (const auto& ic : layout.realIndexes[*found].columns)
    for (std::size_t k = 0; k < positions.size(); ++k)
      if (layout.columns[positions[k]].number == ic.number)
        AppendIndexKeyColumn(lookup.key, layout.columns[positions[k]].type, values[k], ic.ascending, textOrder);
  return lookup;
}

// The enforced relationships of `rules` whose child (or parent) is the table of
// `layout`, with where their columns sit in its rows.
struct RuleOnTable {
  const RelationshipRule* rule;
  std::vector<std::size_t> positions;
};

std::vector<RuleOnTable> EnforcedOn(const std::vector<RelationshipRule>& rules, std::u16string_view table,
                                    const TableLayout& layout, bool asChild) {
  std::vector<RuleOnTable> out;
  for (const auto& rule : rules)
    if (rule.enforced() && SameName(asChild ? rule.child : rule.parent, table))
      out.push_back({&rule, asChild ? rule.childPositions(layout) : rule.parentPositions(layout)});
  return out;
}

struct CascadeDepth {
  int& depth;
  explicit CascadeDepth(int& d, const RelationshipRule& rule) : depth(d) {
    if (++depth > kMaxCascadeDepth) {
      --depth;
      throw ConstraintError("cascading changes go deeper than " + std::to_string(kMaxCascadeDepth) + " tables at " + rule.describe(),
                            text::ErrorKind::CascadeTooDeep, std::to_string(kMaxCascadeDepth));
    }
  }
  ~CascadeDepth() { --depth; }
};

}  // namespace

std::shared_ptr<const std::vector<RelationshipRule>> Session::relationshipRules() {
  if (!rules_) {
    std::vector<RelationshipRule> rules;
    if (findTablePage(u"MSysRelationships")) {
      std::vector<std::vector<Value>> values;
      for (auto& r : rows(u"MSysRelationships")) values.push_back(std::move(r.values));
      rules = ReadRelationshipRules(layout(u"MSysRelationships"), values);
    }
    rules_ = std::make_shared<const std::vector<RelationshipRule>>(std::move(rules));
  }
  return rules_;
}

void Session::relationshipsChanged() {
  rules_.reset();
  knownParents_.clear();
  undo_.push_back([this] { rules_.reset(); });
}

std::vector<std::u16string> Session::takeCascadedTables() {
  std::vector<std::u16string> out(cascaded_.begin(), cascaded_.end());
  cascaded_.clear();
  return out;
}

bool Session::hasParent(const RelationshipRule& rule, const std::vector<Value>& childValues) {
  Table& parent = table(rule.parent);
  const auto positions = rule.parentPositions(parent.layout);
  const auto values = AsColumns(parent.layout, positions, childValues);
  if (!values) return false;
  if (auto lookup = LookupThroughIndex(parent.layout, positions, *values, keyOrder())) {
    // Children often name the same parents, and many children many parents: a key found
    // stays found until a parent row changes or goes (or the statement is undone).
    auto known = std::make_tuple(parent.layout.page, lookup->real, lookup->key);
    if (knownParents_.keys.count(known)) return true;
    const KnownParents::Index at{parent.layout.page, lookup->real};
    if (auto all = knownParents_.everyKey.find(at); all != knownParents_.everyKey.end() && all->second->findKey(lookup->key))
      return true;
    IndexImage& live = image(parent, lookup->real);
    if (!live.findKey(lookup->key)) return false;
    knownParents_.keys.insert(std::move(known));
    if (++knownParents_.lookups[at] == kLookupsBeforeReadingAll && !live.dirty())
      knownParents_.everyKey[at] =
          std::make_shared<const IndexImage>(IndexImage::Load(*store_, parent.layout.realIndexes[lookup->real].firstPage));
    return true;
  }
  const ByteVec wanted = MatchKey(parent.layout, positions, *values, keyOrder());
  for (const auto& r : rows(rule.parent))
    if (MatchKey(parent.layout, positions, ValuesAt(r.values, positions), keyOrder()) == wanted) return true;
  return false;
}

std::vector<RowId> Session::childRows(const RelationshipRule& rule, const std::vector<Value>& parentValues) {
  Table& child = table(rule.child);
  const auto positions = rule.childPositions(child.layout);
  const auto values = AsColumns(child.layout, positions, parentValues);
  std::vector<RowId> found;
  if (!values) return found;
  if (auto lookup = LookupThroughIndex(child.layout, positions, *values, keyOrder())) {
    image(child, lookup->real).forEachWithKey(lookup->key, [&](EntrySpan e) {
      std::uint32_t page;
      std::uint8_t slot;
      IndexImage::RowOf(e, page, slot);
      found.push_back(RowId{page, slot});
      return true;
    });
    return found;
  }
  const ByteVec wanted = MatchKey(child.layout, positions, *values, keyOrder());
  for (const auto& r : rows(rule.child))
    if (MatchKey(child.layout, positions, ValuesAt(r.values, positions), keyOrder()) == wanted) found.push_back(r.id);
  return found;
}

void Session::requireParents(Table& t, const std::vector<Value>& values, const std::vector<Value>* old) {
  if (rowsMoving_) return;
  const auto rules = relationshipRules();
  for (const auto& [rule, positions] : EnforcedOn(*rules, t.name, t.layout, true)) {
    const auto wanted = ValuesAt(values, positions);
    if (AllNull(wanted) || (old && ValuesAt(*old, positions) == wanted)) continue;
    if (!hasParent(*rule, wanted))
      throw ConstraintError(rule->relatedRecordRequired(), text::ErrorKind::RelatedRecordRequired, ToUtf8(rule->parent));
  }
}

void Session::followChildren(Table& t, const std::vector<Value>& old, const std::vector<Value>* updated) {
  if (rowsMoving_) return;
  const auto rules = relationshipRules();
  for (const auto& [r, positions] : EnforcedOn(*rules, t.name, t.layout, false)) {
    const RelationshipRule& rule = *r;
    const auto before = ValuesAt(old, positions);
    std::vector<Value> after;
    if (updated) {
      after = ValuesAt(*updated, positions);
      if (after == before) continue;
    }
    knownParents_.clear();  // a parent key went
    if (AllNull(before)) continue;
    const std::vector<RowId> children = childRows(rule, before);
    if (children.empty()) continue;
    if (updated && !rule.cascadeUpdates()) {
      // A change the index does not see (letter case) leaves the children related.
      if (MatchKey(t.layout, positions, after, keyOrder()) == MatchKey(t.layout, positions, before, keyOrder())) continue;
      throw ConstraintError(rule.relatedRecordsExist(), text::ErrorKind::RelatedRecordsExist, ToUtf8(rule.child));
    }
    if (!updated && !rule.cascadeDeletes() && !rule.cascadeNull()) throw ConstraintError(rule.relatedRecordsExist(), text::ErrorKind::RelatedRecordsExist, ToUtf8(rule.child));
    CascadeDepth depth(cascadeDepth_, rule);
    const Table& child = table(rule.child);
    const auto childPositions = rule.childPositions(child.layout);
    for (const RowId id : children) {
      auto row = this->row(rule.child, id);
      if (!row) continue;  // gone with an earlier cascade
      if (!updated && rule.cascadeDeletes()) {
        remove(rule.child, id);
      } else {
        for (std::size_t k = 0; k < childPositions.size(); ++k) (*row)[childPositions[k]] = updated ? after[k] : Value{};
        update(rule.child, id, std::move(*row));
      }
      cascaded_.insert(rule.child);
    }
  }
}

}  // namespace jet::write
