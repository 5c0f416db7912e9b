#pragma once
// A table's definition as the writer takes it again: columns (type, size, required,
// autonumber, default value, zero-length rule) and indexes.
#include <span>
#include <string>
#include <vector>

#include "jet/database.h"

namespace upkeep {

// Columns only (those at `columns`, positions in table.columns): indexes are built
// after the rows (NewIndexesOf). Error for a calculated column whose expression is not
// there to carry.
jet::NewTable NewTableOf(const jet::TableDef& table, std::span<const std::size_t> columns);
// The table's indexes in their order; foreign-key indexes are the relationships'.
std::vector<jet::NewIndex> NewIndexesOf(const jet::TableDef& table);

}  // namespace upkeep
