#pragma once
// Calculated columns of ACE tables computed by the Jet SQL engine: the column's
// expression with each [Column] of its table replaced by the row's value as a literal,
// run as a SELECT without a table.
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet::sql {

// Sets the evaluator of `database` (unless it has one) to an engine of its own, made
// the first time a calculated column is computed.
void EvaluateCalculatedColumns(Database& database);

// The expression with the row's values in place of the columns it names (for tests).
std::u16string WithRowValues(std::u16string_view expression, const TableDef& table, const std::vector<Value>& row);

}  // namespace jet::sql
