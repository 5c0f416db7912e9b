#pragma once
// Catalog content carried from one database into another (compact, repair): saved
// queries, and the stored properties of a table and its columns.
#include <string_view>

#include "jet/database.h"

namespace jet {

// Error when `source` has no saved query `name` or `target` has no place for it.
// The query's catalog row under a new Id and its MSysQueries rows, as one change.
void CopySavedQuery(const Database& source, Database& target, std::u16string_view name);

// The catalog flags (system table or not) and stored properties (descriptions, formats,
// captions, defaults ...) of table `name` and its columns, as the source holds them,
// onto the target's table of that name (its columns must have the same names). Error
// when either has no such table.
void CopyTableAttributes(const Database& source, Database& target, std::u16string_view name);

}  // namespace jet
