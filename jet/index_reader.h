#pragma once
// Index seeks: down the intermediate pages to the first leaf that may hold the lower
// bound, then along the leaves in key order to the upper bound.
#include <functional>
#include <vector>

#include "jet/database.h"
#include "jet/header.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/page_file.h"

namespace jet {

// A table small enough has its (empty) index rooted on a data page.
inline constexpr std::uint8_t kDataPageTypeForEmptyIndex = 0x01;

// The key bytes of `values` (a prefix of the index columns) for this index.
IndexKey IndexKeyOf(const TableDef& table, const IndexDef& index, std::span<const Value> values,
                    TextKeyOrder textOrder = TextKeyOrder::General);

std::vector<RowId> SeekIndex(const PageFile& file, const TableDef& table, const IndexDef& index,
                             const IndexRange& range, SeekKeys keys = SeekKeys::All);
// Entries of `index` within `range`, counted up to `limit`.
std::size_t CountIndexEntries(const PageFile& file, const TableDef& table, const IndexDef& index,
                              const IndexRange& range, std::size_t limit);

// The sort order of the file's text keys (the General order of its format).
TextKeyOrder TextKeyOrderOf(const PageFile& file);
// Whether the engine makes the text keys of a file with this header: the General order
// of Jet 4 and ACE, and of Access 97 for its Western code page.
bool EncodesTextKeys(const Header& header);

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
