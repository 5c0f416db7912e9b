#pragma once
// Index pages (0x03 intermediate, 0x04 leaf): entries with their shared prefixes, walked
// in key order to find the rows between two bounds.
#include <vector>

#include "jet/database.h"
#include "jet/page_file.h"

namespace jet {

std::vector<RowId> SeekIndex(const PageFile& file, const TableDef& table, const IndexDef& index,
                             const IndexRange& range);

}  // namespace jet
