#pragma once
// Jet's functions, aggregates and text order as SQLite user functions on one
// connection: jet_<name> for each Jet function, the JET collation (letter case ignored).
#include <sqlite3.h>

#include "jet/text_key_order.h"

namespace jet::sql {

// Texts compare (the JET collation, jet_groupkey, StrComp) in `textOrder`: the order of
// the text keys of the database the connection reads.
void RegisterJetFunctions(sqlite3* db, TextKeyOrder textOrder);
// The VBA functions beyond the core ones (vba_functions.cpp); part of the above.
void RegisterVbaFunctions(sqlite3* db);

// jet_like itself, for a virtual table that takes its conditions over (the function
// still runs wherever the table leaves one to SQLite).
using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
SqlFunction LikeFunction();

}  // namespace jet::sql
