#pragma once
// A table's definition as the writer takes it again: columns (type, size, required,
// autonumber, default value, zero-length rule) and indexes.
#include <string>
#include <vector>

#include "jet/database.h"

namespace upkeep {

// Columns only: indexes are built after the rows (NewIndexesOf).
jet::NewTable NewTableOf(const jet::TableDef& table);
// The table's indexes in their order; foreign-key indexes are the relationships'.
std::vector<jet::NewIndex> NewIndexesOf(const jet::TableDef& table);

}  // namespace upkeep
