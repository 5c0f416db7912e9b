#pragma once
// A saved query carried from one database into another (compact, repair): its catalog
// row under a new Id and its MSysQueries rows, as one change of `target`.
#include <string_view>

#include "jet/database.h"

namespace jet {

// Error when `source` has no saved query `name` or `target` has no place for it.
void CopySavedQuery(const Database& source, Database& target, std::u16string_view name);

}  // namespace jet
