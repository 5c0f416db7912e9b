#pragma once
// The layout of one index page as the writer reads and writes it: leaf (0x04) and
// node (0x03) pages hold entries end to end after an entry-start bitmap; every entry
// but the first leaves out the prefix the page's entries share. Node entries end with
// the big-endian number of the child page whose last entry they repeat.
#include <cstdint>
#include <span>
#include <vector>

#include "jet/index_page.h"
#include "jet/write/bytes.h"
#include "jet/write/packed_entries.h"

namespace jet::write {

class PageStore;

// The page layout the reader knows (jet/index_page.h), under the writer's names.
inline constexpr std::size_t kIndexMaskOffset = jet::kIndexEntryMaskOffset;
inline constexpr std::size_t kIndexEntriesOffset = jet::kIndexFirstEntryOffset;
inline constexpr std::size_t kIndexEntrySpace = kPageSize - kIndexEntriesOffset;
inline constexpr std::uint8_t kIndexNode = jet::kIndexNodePage, kIndexLeaf = jet::kIndexLeafPage;

[[noreturn]] void IndexPageDamaged(std::uint32_t page);

// The entries of one index page read in place.
class IndexPageView {
 public:
  // Error when `page` is not an index page or its bitmap is damaged.
  IndexPageView(PageStore& store, std::uint32_t page);

  const std::uint8_t* bytes() const { return p_; }
  std::uint8_t type() const { return p_[0]; }
  std::uint32_t prev() const { return Get32(p_ + 12); }
  std::uint32_t next() const { return Get32(p_ + 16); }
  std::uint32_t tail() const { return Get32(p_ + 20); }
  std::size_t prefixLength() const { return prefix_; }
  std::size_t size() const { return ends_.size(); }
  // Entry i with the shared prefix put back, into `out` (reused to spare allocations).
  void entry(std::size_t i, ByteVec& out) const;
  // The first entry not before `e` (node entries compared without their child page).
  std::size_t lowerBound(EntrySpan e, ByteVec& scratch) const;

 private:
  const std::uint8_t* p_;
  std::size_t prefix_ = 0;
  std::vector<std::uint16_t> ends_;
};

struct PageEntries {
  std::uint8_t type = 0;
  std::uint32_t prev = 0, next = 0, tail = 0;
  std::vector<ByteVec> entries;  // full entry bytes (prefix restored)
};

PageEntries ReadIndexPage(PageStore& store, std::uint32_t page);

// Lays out one page of entries (header: type, tdef page, free space, prefix length;
// links left zero); returns false when they do not fit.
bool BuildIndexPage(std::uint8_t* p, std::uint8_t type, std::uint32_t tdefPage, std::span<const EntrySpan> entries,
                    bool compress);

}  // namespace jet::write
