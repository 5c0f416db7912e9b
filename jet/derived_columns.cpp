/*
 * Guards and fills the columns of a row that its caller may not set, before the row reaches the
 * writer. Insert and update ask HasDerivedColumns and then run PrepareDerivedColumns, which
 * refuses a changed complex value and recomputes calculated ones in place; remove runs
 * CheckRemovable on the row as read. Nothing is kept between calls, and a refusal leaves as a
 * ConstraintError.
 */
#include "jet/derived_columns.h"

#include "jet/error.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

const char* KindName(ComplexKind kind) {
  switch (kind) {
    case ComplexKind::Attachment: return "an attachment column";
    case ComplexKind::MultiValue: return "a multi-value column";
    case ComplexKind::VersionHistory: return "an append-only memo's history";
    case ComplexKind::Unknown: break;
  }
  return "a complex column";
}

// Null and zero-length text count as empty; a zero, false or zero-length binary value does not.
bool Empty(const Value& v) {
  if (IsNull(v)) return true;
  const auto* s = std::get_if<std::u16string>(&v);
  return s && s->empty();
}

[[noreturn]] void RefuseComplexChange(const TableDef& table, const ColumnDef& c) {
  throw ConstraintError("column " + ToUtf8(c.name) + " of table " + ToUtf8(table.name) + " is " + KindName(c.complexKind) +
                            ": Tabulon shows its values but does not change them (the other columns can be changed)",
                        text::ErrorKind::Constraint, ToUtf8(c.name));
}

// Null when the property is missing or is not text. The pointer leads into the column's own
// properties, so it lives no longer than the table definition.
const std::u16string* ExpressionOf(const ColumnDef& c) {
  const auto e = c.properties.find(u"Expression");
  return e == c.properties.end() ? nullptr : std::get_if<std::u16string>(&e->second);
}

}  // namespace

bool HasDerivedColumns(const TableDef& table) {
  for (const ColumnDef& c : table.columns)
    if (c.calculated || c.type == ColumnType::Complex) return true;
  return false;
}

void PrepareDerivedColumns(const TableDef& table, std::vector<Value>& row, const std::vector<Value>* current,
                           const ExpressionEvaluator& evaluate) {
  if (row.size() != table.columns.size()) return;  // the writer names the wrong count
  std::size_t calculated = 0;
  for (std::size_t k = 0; k < row.size(); ++k) {
    const ColumnDef& c = table.columns[k];
    if (c.calculated) ++calculated;
    if (c.type != ColumnType::Complex) continue;
    // An update may hand back u"" where null was read, or the reverse, without it counting as a
    // change.
    const bool unchanged = current ? row[k] == (*current)[k] || (Empty(row[k]) && Empty((*current)[k])) : Empty(row[k]);
    if (!unchanged) RefuseComplexChange(table, c);
    row[k] = std::monostate{};
  }
  if (calculated == 0) return;
  // Clearing first keeps an expression from reading a stale result the caller passed in.
  for (std::size_t k = 0; k < row.size(); ++k)
    if (table.columns[k].calculated) row[k] = std::monostate{};
  if (!evaluate) return;
  // A calculated column may name another: as many rounds as there are of them.
  for (std::size_t round = 0; round < calculated; ++round) {
    // Say A uses B, B is Qty * 2, Qty is 3 and A comes first: round one works out A with B still
    // null, then sets B to 6; round two gives A its final value. The cap also ends columns that
    // name each other in a circle.
    bool changed = false;
    for (std::size_t k = 0; k < row.size(); ++k) {
      const ColumnDef& c = table.columns[k];
      const std::u16string* expression = c.calculated ? ExpressionOf(c) : nullptr;
      if (!expression) continue;
      Value result;
      try {
        result = evaluate(*expression, table, row);
      } catch (const text::Exception&) {
        result = std::monostate{};  // an expression that fails stores no result, as Access does
      }
      if (!(result == row[k])) {
        row[k] = std::move(result);
        changed = true;
      }
    }
    if (!changed) break;
  }
}

void CheckRemovable(const TableDef& table, const std::vector<Value>& current) {
  for (std::size_t k = 0; k < table.columns.size() && k < current.size(); ++k)
    if (table.columns[k].type == ColumnType::Complex && !Empty(current[k]))
      throw ConstraintError("the row of table " + ToUtf8(table.name) + " holds values in " + KindName(table.columns[k].complexKind) + " (" +
                                ToUtf8(table.columns[k].name) +
                                "): Tabulon does not remove them, so it does not delete the row",
                            text::ErrorKind::Constraint, ToUtf8(table.columns[k].name));
}

}  // namespace jet
