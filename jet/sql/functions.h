#pragma once
// Jet's functions, aggregates and text order as SQLite user functions on one
// connection: jet_<name> for each Jet function, the JET collation (letter case ignored).
#include <sqlite3.h>

namespace jet::sql {

void RegisterJetFunctions(sqlite3* db);
// The VBA functions beyond the core ones (vba_functions.cpp); part of the above.
void RegisterVbaFunctions(sqlite3* db);

}  // namespace jet::sql
