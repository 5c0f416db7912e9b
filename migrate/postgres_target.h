#pragma once
// A PostgreSQL database as a migration's target, through libpq. Rows go in with COPY.
#include <memory>
#include <string>

#include "migrate/target.h"

namespace migrate {

// `conninfo`: libpq's "key=value ..." form or a postgresql:// address. `schema`: the
// schema the tables go into (made when missing); empty: the connection's default.
std::unique_ptr<Target> OpenPostgresTarget(const std::string& conninfo, const std::string& schema);

}  // namespace migrate
