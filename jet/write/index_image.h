#pragma once
// One real index of a table held in memory as its sorted entries (key bytes followed
// by the 4-byte row pointer: page big-endian in 3 bytes, row in 1), loaded from the
// index pages on first use and written back as a balanced tree of leaf (0x04) and
// node (0x03) pages when the change is saved.
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "jet/write/bytes.h"

namespace jet::write {

class PageStore;

struct EntryLess {
  using is_transparent = void;
  bool operator()(const ByteVec& a, const ByteVec& b) const;
};

class IndexImage {
 public:
  using Entries = std::set<ByteVec, EntryLess>;

  // Reads every entry below `root`. Error when the pages are damaged.
  static IndexImage Load(PageStore& store, std::uint32_t root);

  const Entries& entries() const { return entries_; }
  bool insert(ByteVec entry) { bool added = entries_.insert(std::move(entry)).second; dirty_ |= added; return added; }
  bool erase(const ByteVec& entry) { bool gone = entries_.erase(entry) > 0; dirty_ |= gone; return gone; }
  // An entry with exactly this key (any row), or nullptr.
  const ByteVec* findKey(const ByteVec& key) const;
  bool dirty() const { return dirty_; }
  void markDirty() { dirty_ = true; }

  // Writes the entries over `pages` (the index's current pages, root first), taking
  // more from `allocate` when needed. Returns the pages now used, root first; pages
  // of `pages` no longer used are the caller's to free.
  std::vector<std::uint32_t> save(PageStore& store, std::uint32_t tdefPage,
                                  const std::vector<std::uint32_t>& pages,
                                  const std::function<std::uint32_t()>& allocate);

  static ByteVec EntryFor(const ByteVec& key, std::uint32_t page, std::uint8_t row);
  static void RowOf(const ByteVec& entry, std::uint32_t& page, std::uint8_t& row);

 private:
  Entries entries_;
  bool dirty_ = false;
};

// The entries of an index in the order its leaf pages hold them (to check the order).
std::vector<ByteVec> IndexEntriesInPageOrder(PageStore& store, std::uint32_t root);

// Walks the pages of an index from its root, calling `visit` with each page number
// (used to know which pages belong to an index). Error when damaged.
void ForEachIndexPage(PageStore& store, std::uint32_t root, const std::function<void(std::uint32_t)>& visit);

}  // namespace jet::write
