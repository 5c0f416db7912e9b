#pragma once
// Jet SQL text -> Statement. Keywords and names are case-insensitive.
#include <string_view>

#include "jet/sql/ast.h"

namespace jet::sql {

// Throws SqlError with the position and the text near it on a syntax error.
Statement Parse(std::u16string_view sql);

// Does the statement return rows (SELECT without INTO, UNION)? Parses it.
bool ReturnsRows(const Statement& statement);

}  // namespace jet::sql
