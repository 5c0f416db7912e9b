#pragma once
// Index seeks: down the intermediate pages to the first leaf that may hold the lower
// bound, then along the leaves in key order to the upper bound.
#include <functional>
#include <vector>

#include "jet/database.h"
#include "jet/header.h"
#include "jet/index_key.h"
#include "jet/index_page_views.h"
#include "jet/format/index_page.h"
#include "jet/page_file.h"

namespace jet {

// A table small enough has its (empty) index rooted on a data page.
inline constexpr std::uint8_t kDataPageTypeForEmptyIndex = 0x01;

// The key bytes of `values` (a prefix of the index columns) for this index, text in `textOrder`.
IndexKey IndexKeyOf(const TableDef& table, const IndexDef& index, std::span<const Value> values,
                    TextKeyOrder textOrder = TextKeyOrder::General);

// Rows of `index` within `range` in key order (text keys in the file's order). `views`:
// index page views kept between the seeks of one reader, when it has them.
std::vector<RowId> SeekIndex(const PageFile& file, const TableDef& table, const IndexDef& index,
                             const IndexRange& range, SeekKeys keys = SeekKeys::All,
                             IndexPageViews* views = nullptr);
// Entries of `index` within `range`, counted up to `limit`.
std::size_t CountIndexEntries(const PageFile& file, const TableDef& table, const IndexDef& index,
                              const IndexRange& range, std::size_t limit, IndexPageViews* views = nullptr);

// The sort order of the file's text keys, as its header names it (jet/text_key_order.h;
// General when the engine encodes none of it).
TextKeyOrder TextKeyOrderOf(const PageFile& file);

// One leaf entry: its key and the row it names.
struct IndexEntry {
  IndexKey key;
  RowId row;
};
// Every leaf entry of the index rooted at `root`, leaves in chain order from the first
// (the leftmost child at every level). Error when a page is damaged or the pages loop.
std::vector<IndexEntry> ReadIndexEntries(const PageFile& file, PageNumber root);

// Calls `visit` with every page of the index rooted at `root` (nodes, leaves, tails and
// leaves past what the nodes name), each once. Error when a page is damaged.
void ForEachIndexTreePage(const PageFile& file, PageNumber root, const std::function<void(PageNumber)>& visit);

}  // namespace jet
