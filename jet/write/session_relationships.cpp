// Relationships through the write engine: made (enforced ones with the foreign-key
// indexes Access keeps for them) and dropped. Access marks an enforced relationship in
// both table definitions: the parent gets a logical index named ".rB" (".rC", ...) over
// its unique index on the referenced columns, the child a logical index named after the
// relationship over an index on its columns; both have index type 2 and name each
// other (the other table's definition page and logical index number, the side: 1 parent,
// 2 child, and the cascade flags).
#include <algorithm>

#include "jet/error.h"
#include "jet/text_codec.h"
#include "jet/write/session_internal.h"

namespace jet::write {

namespace {

constexpr std::uint8_t kForeignKeyIndex = 2;
// The side is that of the table holding the entry, not of the table it points to: the parent's
// entry carries 1 together with the child's page.
constexpr std::uint8_t kParentSide = 1, kChildSide = 2;

std::string Named(std::u16string_view name) { return "'" + ToUtf8(name) + "'"; }

// Tries .rB to .rZ, then .ra to .rz, and returns the first name that no logical index of the table
// bears; with .rB and .rC taken that is .rD. The loop has no end condition of its own, so the
// throw after .rz is what stops it.
std::u16string FreeParentIndexName(const TableLayout& layout) {
  for (char16_t suffix = u'B';; suffix = suffix == u'Z' ? u'a' : char16_t(suffix + 1)) {
    std::u16string name = u".r";
    name.push_back(suffix);
    if (std::none_of(layout.logicalIndexes.begin(), layout.logicalIndexes.end(),
                     [&](const LayoutLogicalIndex& li) { return SameName(li.name, name); }))
      return name;
    if (suffix == u'z') throw Error(text::ErrorKind::TooManyIndexes, "table has no free name left for a relationship index");
  }
}

// A real index of `layout` over exactly `numbers` in this order, ascending; with
// `unique`, only a unique one.
std::optional<std::uint32_t> RealIndexOn(const TableLayout& layout, const std::vector<std::uint16_t>& numbers, bool unique) {
  for (std::size_t i = 0; i < layout.realIndexes.size(); ++i) {
    const auto& ri = layout.realIndexes[i];
    // Equal column counts are checked first, which keeps ri.columns[k] below within range.
    if (ri.columns.size() != numbers.size() || (unique && !ri.unique())) continue;
    bool same = true;
    for (std::size_t k = 0; k < numbers.size(); ++k) same = same && ri.columns[k].number == numbers[k] && ri.columns[k].ascending;
    // The position in realIndexes is what a logical index stores as its realNumber, so callers can
    // use it directly.
    if (same) return std::uint32_t(i);
  }
  return std::nullopt;
}

// The reference points into the layout's list and holds only until a logical index is added or
// removed there.
LayoutLogicalIndex& LogicalNamed(TableLayout& layout, std::u16string_view name) {
  for (auto& li : layout.logicalIndexes)
    if (SameName(li.name, name)) return li;
  throw Error(text::ErrorKind::Internal, "internal error: no index " + Named(name));
}

}  // namespace

// Looks among the loaded tables first and reads the catalog only for a page not yet loaded.
Session::Table& Session::tableByPage(std::uint32_t tdefPage) {
  if (auto it = tables_.find(tdefPage); it != tables_.end()) return *it->second;
  // The low 24 bits of a table's catalog id are its definition page: id 0x2A stands for page 42.
  for (auto& r : catalogRows())
    if (r.type == 1 && (std::uint32_t(r.id) & 0x00FFFFFF) == tdefPage) return tableAt(tdefPage, r.name);
  throw Error(text::ErrorKind::Damaged, "damaged database: no table has its definition on page " + std::to_string(tdefPage));
}

// Removes one logical index and closes the gap in the numbering: with 0 to 4 present, removing 2
// turns 3 and 4 into 2 and 3. The real index below it goes only with the last logical index that
// uses it. An unknown number changes nothing.
void Session::removeLogicalIndex(Table& t, std::uint32_t number) {
  auto& logical = t.layout.logicalIndexes;
  auto it = std::find_if(logical.begin(), logical.end(), [&](auto& li) { return li.number == number; });
  if (it == logical.end()) return;
  // Read now, because the erase below invalidates the iterator.
  const std::uint32_t real = it->realNumber;
  // Foreign-key indexes name their counterparts by number: the tables they name (this
  // one included) learn the new numbers.
  std::set<std::uint32_t> partners{t.layout.page};
  // The two sides of a relationship name each other, so the tables named here are the ones whose
  // entries can point back at this table; no other table has to be searched.
  for (auto& li : logical)
    if (li.type == kForeignKeyIndex && li.relTablePage != 0) partners.insert(li.relTablePage);
  logical.erase(it);
  for (auto& li : logical)
    if (li.number > number) --li.number;
  for (std::uint32_t page : partners) {
    Table& other = tableByPage(page);
    // Only higher numbers move: after removing 1, a partner's 3 becomes 2. An entry that pointed
    // at the removed index itself keeps its number, and dropRelationship removes it separately.
    for (auto& li : other.layout.logicalIndexes)
      if (li.type == kForeignKeyIndex && li.relTablePage == t.layout.page && li.relIndex > std::int32_t(number)) {
        --li.relIndex;
        other.layoutDirty = true;
      }
  }
  if (std::none_of(logical.begin(), logical.end(), [&](auto& li) { return li.realNumber == real; })) {
    knownParents_.clear();  // they name real indexes by number
    // The pages are collected before the first one is freed, so the walk through the index does
    // not depend on pages already given up.
    std::vector<std::uint32_t> pages;
    ForEachIndexPage(*store_, t.layout.realIndexes[real].firstPage, [&](std::uint32_t page) { pages.push_back(page); });
    for (std::uint32_t page : pages) freePage(page);
    (void)indexPages(t, real);
    // Usage maps are loaded on use; the call above makes sure this one is there before its own
    // bitmap pages are freed.
    for (std::uint32_t page : t.indexMaps[real]->bitmapPages())
      if (page != 0) freePage(page);
    // These three lists run parallel, one element per real index, so they must lose the same
    // position together. Logical indexes above it then follow: after removing real index 1,
    // realNumber 2 becomes 1.
    t.layout.realIndexes.erase(t.layout.realIndexes.begin() + real);
    t.images.erase(t.images.begin() + real);
    t.indexMaps.erase(t.indexMaps.begin() + real);
    for (auto& li : logical)
      if (li.realNumber > real) --li.realNumber;
  }
  t.layoutDirty = true;
}

// Validates the request and the existing rows first, then writes the catalog rows, and last links
// the two logical indexes. A failure at a late step relies on the enclosing statement to undo the
// earlier ones. Child and parent may be the same table, in which case both references name one
// layout.
void Session::addRelationship(const NewRelationship& r) {
  statement([&] {
    CheckName(r.name, "relationship");
    if (r.columns.empty()) throw Error(text::ErrorKind::RelationshipInvalid, "relationship " + Named(r.name) + " needs columns", ToUtf8(r.name));
    for (const auto& existing : *relationshipRules())
      if (SameName(existing.name, r.name))
        throw Error(text::ErrorKind::RelationshipExists, "a relationship named " + Named(r.name) + " already exists", ToUtf8(r.name));
    Table& child = table(r.table);
    Table& parent = table(r.referencedTable);
    RelationshipRule rule;
    rule.name = r.name;
    // Names are stored as the tables and columns spell them, not as the caller wrote them.
    rule.child = child.name;
    rule.parent = parent.name;
    std::vector<std::uint16_t> childNumbers, parentNumbers;
    for (const auto& [from, to] : r.columns) {
      const LayoutColumn* a = child.layout.columnByName(from);
      const LayoutColumn* b = parent.layout.columnByName(to);
      // When both columns are unknown, the child's is the one reported.
      if (!a || !b)
        throw Error(text::ErrorKind::UnknownColumn, "relationship " + Named(r.name) + " names unknown column " + Named(a ? to : from) + " of table " +
                    Named(a ? parent.name : child.name), {ToUtf8(a ? to : from), ToUtf8(a ? parent.name : child.name)});
      if (a->type != b->type)
        throw Error(text::ErrorKind::RelationshipInvalid, "relationship " + Named(r.name) + ": columns " + Named(a->name) + " and " + Named(b->name) +
                    " must have the same data type", ToUtf8(r.name));
      rule.childColumns.push_back(a->name);
      rule.parentColumns.push_back(b->name);
      childNumbers.push_back(a->number);
      parentNumbers.push_back(b->number);
    }
    if (r.enforced) {
      // Takes a copy because sorting would break the pairing of child and parent columns by
      // position. {3, 1, 3} sorts to {1, 3, 3}, whose equal neighbours reveal the repeat.
      auto distinct = [](std::vector<std::uint16_t> v) {
        std::sort(v.begin(), v.end());
        return std::adjacent_find(v.begin(), v.end()) == v.end();
      };
      if (!distinct(childNumbers) || !distinct(parentNumbers))
        throw Error(text::ErrorKind::RelationshipInvalid, "relationship " + Named(r.name) + " names a column twice; an enforced relationship cannot", ToUtf8(r.name));
    } else if (r.cascadeUpdates || r.cascadeDeletes || r.cascadeNull) {
      // Row changes consult enforced relationships only, so a cascade on any other would never
      // run.
      throw Error(text::ErrorKind::RelationshipInvalid, "relationship " + Named(r.name) + ": cascades need referential integrity", ToUtf8(r.name));
    }
    // Looked up for an unenforced relationship too, since the one-to-one flag below depends on it.
    std::optional<std::uint32_t> parentReal = RealIndexOn(parent.layout, parentNumbers, true);
    if (r.enforced && !parentReal)
      throw Error(text::ErrorKind::NoUniqueIndex, "No unique index found for the referenced field of the primary table. (" + rule.describe() + ")", ToUtf8(parent.name));

    rule.flags = r.enforced ? 0 : RelationshipRule::kNotEnforced;
    if (r.cascadeUpdates) rule.flags |= RelationshipRule::kCascadeUpdates;
    // Deleting wins when both kinds of delete cascade are asked for; the index flags further down
    // follow the same precedence.
    if (r.cascadeDeletes) rule.flags |= RelationshipRule::kCascadeDeletes;
    else if (r.cascadeNull) rule.flags |= RelationshipRule::kCascadeNull;
    // Unique indexes on both sides mean a parent key can match at most one child key.
    if (parentReal && RealIndexOn(child.layout, childNumbers, true)) rule.flags |= RelationshipRule::kOneToOne;

    if (r.enforced) {
      const auto positions = rule.childPositions(child.layout);
      for (const auto& row : rows(child.name)) {
        const std::vector<Value> values = ValuesAt(row.values, positions);
        // The same exemption as in requireParents: a row is skipped only when all its columns are
        // null, so (null, 5) is still looked up.
        if (std::all_of(values.begin(), values.end(), IsNull) || hasParent(rule, values)) continue;
        throw ConstraintError("Cannot create relationships to enforce referential integrity. Existing data in table " +
                              Named(child.name) + " violates referential integrity rules in table " + Named(parent.name) +
                              ". (" + rule.describe() + ")", text::ErrorKind::RelationshipDataViolates, ToUtf8(child.name));
      }
    }

    const TableLayout& rel = layout(u"MSysRelationships");
    // One row per column pair: a relationship over two columns gets two rows, both with ccolumn 2,
    // and icolumn 0 and 1. Fields are matched by name, so the column order of the system table
    // does not matter.
    for (std::size_t k = 0; k < rule.childColumns.size(); ++k) {
      std::vector<Value> row(rel.columns.size());
      for (std::size_t i = 0; i < rel.columns.size(); ++i) {
        const auto& n = rel.columns[i].name;
        if (SameName(n, u"szRelationship")) row[i] = r.name;
        else if (SameName(n, u"grbit")) row[i] = rule.flags;
        else if (SameName(n, u"ccolumn")) row[i] = std::int32_t(rule.childColumns.size());
        else if (SameName(n, u"icolumn")) row[i] = std::int32_t(k);
        else if (SameName(n, u"szObject")) row[i] = child.name;
        else if (SameName(n, u"szColumn")) row[i] = rule.childColumns[k];
        else if (SameName(n, u"szReferencedObject")) row[i] = parent.name;
        else if (SameName(n, u"szReferencedColumn")) row[i] = rule.parentColumns[k];
      }
      insert(u"MSysRelationships", std::move(row));
    }
    // An unenforced relationship consists of its catalog rows alone.
    if (!r.enforced) return;

    // The parent's side over its unique index, then the child's over an index on its columns.
    const std::u16string parentIndex = FreeParentIndexName(parent.layout);
    if (parent.layout.logicalIndexes.size() >= 32 || child.layout.logicalIndexes.size() >= 32)
      throw Error(text::ErrorKind::TooManyIndexes, "relationship " + Named(r.name) + ": a table has 32 indexes already");
    LayoutLogicalIndex li;
    // Numbers run from 0 without gaps, so the count is the next free one.
    li.number = std::uint32_t(parent.layout.logicalIndexes.size());
    li.realNumber = *parentReal;
    li.name = parentIndex;
    parent.layout.logicalIndexes.push_back(li);
    parent.layoutDirty = true;
    if (auto real = RealIndexOn(child.layout, childNumbers, false)) {
      LayoutLogicalIndex ci;
      // Counted after the parent's entry was added: in a table related to itself that had two
      // indexes, the parent's side gets 2 and the child's 3.
      ci.number = std::uint32_t(child.layout.logicalIndexes.size());
      ci.realNumber = *real;
      ci.name = r.name;
      if (std::any_of(child.layout.logicalIndexes.begin(), child.layout.logicalIndexes.end(),
                      [&](const LayoutLogicalIndex& o) { return SameName(o.name, r.name); }))
        throw Error(text::ErrorKind::IndexExists, "table " + Named(child.name) + " already has an index " + Named(r.name), {ToUtf8(r.name), ToUtf8(child.name)});
      child.layout.logicalIndexes.push_back(ci);
      child.layoutDirty = true;
    } else {
      // No index fits the child's columns in this order, so one is built under the relationship's
      // name, by which it is found again below.
      NewIndex index;
      index.name = r.name;
      for (const auto& name : rule.childColumns) index.columns.emplace_back(name, true);
      createIndex(child.name, index);
    }
    // Fetched by name only now, after the last addition, because a growing list can move its
    // elements.
    LayoutLogicalIndex& parentSide = LogicalNamed(parent.layout, parentIndex);
    LayoutLogicalIndex& childSide = LogicalNamed(child.layout, r.name);
    const std::uint8_t updates = r.cascadeUpdates ? 1 : 0;
    const std::uint8_t deletes = r.cascadeDeletes ? 1 : r.cascadeNull ? 2 : 0;
    // Each side receives the other's number and page. If the parent's entry is 3 on page 50 and
    // the child's 1 on page 70, the parent's stores 1 and 70, the child's 3 and 50. The cascade
    // flags are the same on both.
    for (auto [side, other, kind, page] : {std::tuple{&parentSide, &childSide, kParentSide, child.layout.page},
                                           std::tuple{&childSide, &parentSide, kChildSide, parent.layout.page}}) {
      side->type = kForeignKeyIndex;
      side->relTableType = kind;
      side->relIndex = std::int32_t(other->number);
      side->relTablePage = page;
      side->cascadeUpdates = updates;
      side->cascadeDeletes = deletes;
    }
    parent.layoutDirty = child.layoutDirty = true;
    // Inside an open group the statement wrapper does not flush after a successful change, so the
    // definitions are written here.
    flushAll();
  }, true);
}

void Session::dropRelationship(std::u16string_view name) {
  statement([&] {
    // A copy, so that it stays valid whatever happens to the shared rule list while the catalog
    // rows are removed.
    std::optional<RelationshipRule> rule;
    for (const auto& r : *relationshipRules())
      if (SameName(r.name, name)) rule = r;
    if (!rule) throw Error(text::ErrorKind::UnknownRelationship, "no relationship named " + Named(name), ToUtf8(name));
    for (auto& row : rows(u"MSysRelationships")) {
      const TableLayout& rel = layout(u"MSysRelationships");
      for (std::size_t i = 0; i < rel.columns.size(); ++i)
        if (SameName(rel.columns[i].name, u"szRelationship"))
          if (auto* s = std::get_if<std::u16string>(&row.values[i]); s && SameName(*s, name)) remove(u"MSysRelationships", row.id);
    }
    // The foreign-key indexes of its two sides, found through the child's, which bears its name.
    auto childPage = findTablePage(rule->child);
    if (!childPage) return;
    Table& child = tableByPage(*childPage);
    auto& logical = child.layout.logicalIndexes;
    // Type and side are checked besides the name, so an ordinary index with the same name is not
    // taken for the relationship's.
    auto it = std::find_if(logical.begin(), logical.end(), [&](const LayoutLogicalIndex& li) {
      return li.type == kForeignKeyIndex && li.relTableType == kChildSide && SameName(li.name, rule->name);
    });
    if (it == logical.end()) return;
    // Copied before the removal, which invalidates the iterator.
    const std::uint32_t parentPage = it->relTablePage;
    const std::int32_t parentNumber = it->relIndex;
    const std::uint32_t childNumber = it->number;
    removeLogicalIndex(child, childNumber);
    if (parentPage == 0 || parentNumber < 0) return;
    Table& parent = tableByPage(parentPage);
    // The parent's number moved down when both sides are one table and the child's came first.
    std::uint32_t number = std::uint32_t(parentNumber);
    // With the parent's side at 4 and the child's at 2 in one table, the parent's is now 3; a
    // lower number would have stayed.
    if (&parent == &child && number > childNumber) --number;
    for (const auto& li : parent.layout.logicalIndexes)
      if (li.number == number && li.type == kForeignKeyIndex && li.relTableType == kParentSide) {
        // The removal changes the list being walked, so the loop has to end here.
        removeLogicalIndex(parent, number);
        break;
      }
    flushAll();
  }, true);
}

}  // namespace jet::write
