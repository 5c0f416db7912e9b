#pragma once
// A page usage map held for change: which pages belong to something (a table's pages,
// its pages with free space, an index's pages) or, for the map on page 1, which pages
// of the file are free. Kept in memory as a set and written back through the map
// format of `jet/usage_map.h`: inline while the pages fit the row's bitmap, otherwise
// (and for good once it is one) as a reference map of bitmap pages.
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace jet::write {

class PageStore;

class UsageMap {
 public:
  // `rowPointer` is page << 8 | row. `global` marks the file's free-page map, where
  // bits past the end of the file are set, as Access writes them.
  static UsageMap Load(PageStore& store, std::uint32_t rowPointer, bool global = false);

  const std::set<std::uint32_t>& pages() const { return pages_; }
  bool contains(std::uint32_t page) const { return pages_.count(page) != 0; }
  void add(std::uint32_t page) { if (pages_.insert(page).second) dirty_ = true; }
  void remove(std::uint32_t page) { if (pages_.erase(page)) dirty_ = true; }
  bool dirty() const { return dirty_; }
  // Forces a rewrite (the free-page map after the file grew: its bits past the old end
  // said "free").
  void touch() { dirty_ = true; }
  std::uint32_t rowPointer() const { return rowPointer_; }
  bool reference() const { return reference_; }
  // The bitmap pages of a reference map (0 for an empty slot); empty for an inline map.
  const std::vector<std::uint32_t>& bitmapPages() const { return bitmapPages_; }

  // Writes the map back when changed. Bitmap pages for a reference map come from
  // `allocate`.
  void save(PageStore& store, const std::function<std::uint32_t()>& allocate);

  // The bytes of a new empty inline map row.
  static std::vector<std::uint8_t> EmptyRow();

 private:
  void saveReference(PageStore& store, const std::function<std::uint32_t()>& allocate, std::size_t rowSize);

  std::uint32_t rowPointer_ = 0;
  bool global_ = false;
  bool reference_ = false;
  std::vector<std::uint32_t> bitmapPages_;  // reference map: one per slot (0 = none)
  std::set<std::uint32_t> pages_;
  bool dirty_ = false;
};

}  // namespace jet::write
