#pragma once
// Jet's functions, aggregates and text order as SQLite user functions on one
// connection: jet_<name> for each Jet function, the JET collation (letter case ignored).
#include <sqlite3.h>

namespace jet::sql {

void RegisterJetFunctions(sqlite3* db);
// The VBA functions beyond the core ones (vba_functions.cpp); part of the above.
void RegisterVbaFunctions(sqlite3* db);

// jet_like itself, for a virtual table that takes its conditions over (the function
// still runs wherever the table leaves one to SQLite).
using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
SqlFunction LikeFunction();

}  // namespace jet::sql
