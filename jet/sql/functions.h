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

}  // namespace jet::sql
