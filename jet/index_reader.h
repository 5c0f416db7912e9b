#pragma once
// Index seeks: down the intermediate pages to the first leaf that may hold the lower
// bound, then along the leaves in key order to the upper bound.
#include <vector>

#include "jet/database.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/page_file.h"

namespace jet {

// A table small enough has its (empty) index rooted on a data page.
inline constexpr std::uint8_t kDataPageTypeForEmptyIndex = 0x01;

// The key bytes of `values` (a prefix of the index columns) for this index.
// Text in the given edition of the General sort order.
IndexKey IndexKeyOf(const TableDef& table, const IndexDef& index, std::span<const Value> values,
                    general_sort_order::Edition edition = general_sort_order::Edition::Access2000);

std::vector<RowId> SeekIndex(const PageFile& file, const TableDef& table, const IndexDef& index,
                             const IndexRange& range, general_sort_order::Edition edition);

}  // namespace jet
