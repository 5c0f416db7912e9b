#pragma once
// Currency and Decimal arithmetic on the exact values that travel through SQLite as
// Decimal keys (see decimal.h): jet_exact, jet_exact_real, jet_exact_add / _sub / _mul /
// _div / _neg, jet_exact_round / _int / _fix / _abs, jet_ccur, jet_cdec and the
// aggregates jet_exact_sum and jet_exact_avg.
#include <sqlite3.h>

#include <vector>

#include "jet/sql/function_registry.h"

namespace jet::sql {

void AddExactFunctions(std::vector<FunctionDefinition>& out);

}  // namespace jet::sql
