#pragma once
// Reads a Jet database's schema (tables, columns, indexes, relationships, saved
// queries) and gives the target's form of it, with notes on what does not translate.
#include "jet/database.h"
#include "migrate/target_schema.h"

namespace migrate {

TargetSchema TranslateSchema(const jet::Database& db, Dialect dialect);

}  // namespace migrate
