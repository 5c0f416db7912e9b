#pragma once
// A relationship as MSysRelationships keeps it (a row per column pair, grbit flags) and
// what it asks of the rows of its two tables: the child's columns name a parent row, or
// are all null.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/schema.h"
#include "jet/value.h"
#include "jet/write/table_layout.h"

namespace jet::write {

struct RelationshipRule {
  // Bits of grbit.
  static constexpr std::int32_t kOneToOne = 0x00000001;
  static constexpr std::int32_t kNotEnforced = Relationship::kNotEnforced;
  static constexpr std::int32_t kCascadeUpdates = Relationship::kCascadeUpdates;
  static constexpr std::int32_t kCascadeDeletes = Relationship::kCascadeDeletes;
  static constexpr std::int32_t kCascadeNull = Relationship::kCascadeNull;

  std::u16string name;
  std::u16string child, parent;                             // szObject, szReferencedObject
  std::vector<std::u16string> childColumns, parentColumns;  // side by side, in icolumn order
  std::int32_t flags = 0;

  bool enforced() const { return !(flags & kNotEnforced); }
  bool cascadeUpdates() const { return flags & kCascadeUpdates; }
  bool cascadeDeletes() const { return flags & kCascadeDeletes; }
  bool cascadeNull() const { return flags & kCascadeNull; }

  // Where the columns of each side sit in the rows of its table (`layout`). Error naming
  // the column when the table lacks one.
  std::vector<std::size_t> childPositions(const TableLayout& layout) const;
  std::vector<std::size_t> parentPositions(const TableLayout& layout) const;

  // "relationship 'Name': Child.col -> Parent.col" for messages.
  std::string describe() const;
  // Jet's messages for a child row without its parent and for a parent row with children.
  std::string relatedRecordRequired() const;
  std::string relatedRecordsExist() const;
};

// The values of `row` at `positions`.
std::vector<Value> ValuesAt(const std::vector<Value>& row, const std::vector<std::size_t>& positions);

// The relationships held in the rows of MSysRelationships (`layout` its definition, each
// row in its column order). Error when the table lacks the columns.
std::vector<RelationshipRule> ReadRelationshipRules(const TableLayout& layout,
                                                    std::span<const std::vector<Value>> rows);

}  // namespace jet::write
