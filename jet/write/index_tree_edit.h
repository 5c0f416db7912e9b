#pragma once
// Reading and changing an index on the pages that hold it, without the rest of the
// tree: a key looked up through the node pages, an entry added to or removed from its
// leaf with the node entries above kept naming each child's last entry.
#include <cstdint>
#include <functional>
#include <optional>

#include "jet/write/bytes.h"
#include "jet/write/packed_entries.h"

namespace jet::write {

class PageStore;

// Calls `visit` with each entry of exactly `key` (any row), in key order, until it
// returns false. Error when the pages are damaged.
void ForEachKeyInTree(PageStore& store, std::uint32_t root, const ByteVec& key,
                      const std::function<bool(const ByteVec&)>& visit);

// Adds (`add`) or removes `entry` on its leaf page and, when the leaf's last entry
// changes, rewrites the node entries naming it. Only pages whose bytes change are
// modified. A full leaf is split onto a page taken from `allocate` (linked after it
// and named in the parent node, which splits the same way when full). Returns false
// when this is not enough: the root would have to split, a leaf other than the root
// would be left empty, a node entry no longer fits, or the entry to remove is not
// where it belongs. The leaves are then still a sorted chain (with or without the
// change), so the index can be rebuilt from them; a page taken for a split that could
// not be finished may be left unused.
bool EditTreeInPlace(PageStore& store, std::uint32_t root, EntrySpan entry, bool add,
                     const std::function<std::uint32_t()>& allocate);

}  // namespace jet::write
