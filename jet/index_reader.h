#pragma once
// Index pages (0x03 intermediate, 0x04 leaf): entries with their shared prefixes, walked
// in key order to find the rows between two bounds.
#include <vector>

#include "jet/database.h"
#include "jet/index_key.h"
#include "jet/page_file.h"

namespace jet {

inline constexpr std::uint8_t kIndexNodePage = 0x03;
inline constexpr std::uint8_t kIndexLeafPage = 0x04;
inline constexpr std::size_t kIndexPrevPageOffset = 12;
inline constexpr std::size_t kIndexNextPageOffset = 16;
inline constexpr std::size_t kIndexTailPageOffset = 20;
inline constexpr std::size_t kIndexPrefixLengthOffset = 24;
inline constexpr std::size_t kIndexEntryMaskOffset = 27;
inline constexpr std::size_t kIndexEntryMaskSize = 453;
inline constexpr std::size_t kIndexFirstEntryOffset = kIndexEntryMaskOffset + kIndexEntryMaskSize;
// A table small enough has its (empty) index rooted on a data page.
inline constexpr std::uint8_t kDataPageTypeForEmptyIndex = 0x01;

struct IndexEntry {
  IndexKey key;              // the key columns' bytes (flag byte per column included)
  RowId row;                 // the row the entry points to
  PageNumber child = 0;      // intermediate pages: the page whose last entry this is
};

// Entries of one index page, shared prefixes expanded. Error when damaged.
std::vector<IndexEntry> ReadIndexPage(const PageBuffer& page, PageNumber number);

// The key bytes of `values` (a prefix of the index columns) for this index.
IndexKey IndexKeyOf(const TableDef& table, const IndexDef& index, std::span<const Value> values);

std::vector<RowId> SeekIndex(const PageFile& file, const TableDef& table, const IndexDef& index,
                             const IndexRange& range);

}  // namespace jet
