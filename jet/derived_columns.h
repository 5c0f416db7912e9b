#pragma once
// Columns of ACE tables whose values the engine gives, not the caller. Complex columns
// (attachments, multi-value lists, version histories) keep their values: they are read
// here, never changed, and a change to one is refused naming the column while the rest
// of the row stays editable. Calculated columns take the result of their expression
// (the column's Expression property) for the row being written.
#include <functional>
#include <string_view>
#include <vector>

#include "jet/schema.h"
#include "jet/value.h"

namespace jet {

// The value of a Jet expression over one row of `table` (values in column order).
using ExpressionEvaluator =
    std::function<Value(std::u16string_view expression, const TableDef& table, const std::vector<Value>& row)>;

// Does a row of this table need PrepareDerivedColumns?
bool HasDerivedColumns(const TableDef& table);

// Before an insert (`current` null) or an update (`current` the row as read): complex
// columns must hold what they held (null or empty for a new row) and are handed on as
// null (the writer keeps their keys); calculated columns get their results, or null
// without an evaluator. ConstraintError names a complex column that was changed.
void PrepareDerivedColumns(const TableDef& table, std::vector<Value>& row, const std::vector<Value>* current,
                           const ExpressionEvaluator& evaluate);

// ConstraintError when removing the row `current` would leave its complex values behind.
void CheckRemovable(const TableDef& table, const std::vector<Value>& current);

}  // namespace jet
