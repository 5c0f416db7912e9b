#pragma once
// A PostgreSQL database as a migration's target, through libpq. Rows go in with COPY.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "migrate/target.h"

namespace migrate {

// Asked for the password of `user` when the server wants one that neither the connection
// string, PGPASSWORD nor the password file (~/.pgpass, PGPASSFILE) gives; none gives up.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& user)>;

// `conninfo`: libpq's "key=value ..." form or a postgresql:// address. `schema`: the
// schema the tables go into (made when missing); empty: the connection's default. No
// message shows a password of `conninfo` or the prompt's answer.
std::unique_ptr<Target> OpenPostgresTarget(const std::string& conninfo, const std::string& schema,
                                           const PasswordPrompt& askPassword = {});

}  // namespace migrate
