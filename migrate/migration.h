#pragma once
// Moves a Jet database into a SQL database: tables, their rows (streamed), keys,
// indexes, foreign keys and the saved select queries that translate, in one
// transaction of the target.
#include <functional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "migrate/target.h"

namespace migrate {

struct MigrationReport {
  int tables = 0;
  long long rows = 0;
  int views = 0;
  std::vector<std::string> notes;  // what did not move as it was
};

// Throws MigrationError (the target refused something) or jet::Error (the source
// cannot be read); the target is then left as it was.
MigrationReport Migrate(const jet::Database& source, Target& target);

}  // namespace migrate
