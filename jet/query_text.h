#pragma once
// The SQL text of a saved query, rebuilt from its MSysQueries rows.
#include <string>

namespace jet {

class Database;
// Error when there is no saved query of that name.
std::u16string BuildQuerySql(const Database& db, std::u16string_view name);

}  // namespace jet
