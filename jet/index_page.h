#pragma once
// One index page (0x03 intermediate, 0x04 leaf) read in place: the entry mask gives
// where each entry ends; keys are compared on the page bytes, the shared prefix
// included, without copying entries out. Entries are in key order, so finding a key
// is a binary search. The header fields and the mask sit where the file's format puts
// them (Access 97 pages: a shorter header and a 226-byte mask).
#include <array>
#include <cstdint>

#include "jet/byte_io.h"
#include "jet/database.h"
#include "jet/index_key.h"
#include "jet/page_file.h"

namespace jet {

inline constexpr std::uint8_t kIndexNodePage = 0x03;
inline constexpr std::uint8_t kIndexLeafPage = 0x04;
// Jet 4 and ACE offsets (the writer's); every version's are in format::Layout.
inline constexpr std::size_t kIndexPrevPageOffset = 12;
inline constexpr std::size_t kIndexNextPageOffset = 16;
// Intermediate pages: the child holding the keys above the page's last entry (it has
// no entry of its own); 0 when every child has an entry.
inline constexpr std::size_t kIndexTailPageOffset = 20;
inline constexpr std::size_t kIndexPrefixLengthOffset = 24;
inline constexpr std::size_t kIndexEntryMaskOffset = 27;
inline constexpr std::size_t kIndexEntryMaskSize = 453;
inline constexpr std::size_t kIndexFirstEntryOffset = kIndexEntryMaskOffset + kIndexEntryMaskSize;

class IndexPage {
 public:
  // Error when the page is not an index page or its entries are damaged. The page
  // must outlive the view.
  IndexPage(const PageBuffer& page, PageNumber number, const format::Layout& layout);

  bool leaf() const { return leaf_; }
  std::size_t size() const { return count_; }
  PageNumber next() const { return U32(page_, layout_.indexNextPage); }
  PageNumber tail() const { return U32(page_, layout_.indexTailPage); }

  // Entry i's key against `prefix` (a key or the leading columns of one): negative when
  // the key sorts before it, 0 when the key starts with it, positive after.
  int compare(std::size_t i, ByteSpan prefix) const;
  // The first entry whose key does not sort before `prefix`; size() when none.
  std::size_t lowerBound(ByteSpan prefix) const;
  // The first entry whose whole key sorts after `key` (a key sorts after its prefixes);
  // size() when none.
  std::size_t upperBound(ByteSpan key) const;

  RowId row(std::size_t i) const;
  // Intermediate pages: the child page whose last entry is entry i.
  PageNumber child(std::size_t i) const;
  IndexKey key(std::size_t i) const;

 private:
  // Entry i as the shared prefix (empty for the first entry) followed by its own bytes.
  struct Parts {
    ByteSpan prefix, own;
    std::size_t size() const { return prefix.size() + own.size(); }
    std::uint8_t at(std::size_t k) const { return k < prefix.size() ? prefix[k] : own[k - prefix.size()]; }
  };
  Parts parts(std::size_t i) const;
  std::size_t keyLength(std::size_t i) const { return parts(i).size() - pointerBytes_; }

  ByteSpan page_;
  const format::Layout& layout_;
  std::size_t firstEntry_;
  bool leaf_ = false;
  std::size_t pointerBytes_ = 0;  // row pointer, and child page on intermediate pages
  std::size_t prefixLength_ = 0;
  // Entry i spans ends_[i-1] (or 0) .. ends_[i]; held in place (no allocation per page
  // visited: a seek reads a few pages, a join seeks once per row). One bit per byte of
  // the entry area bounds the count.
  static constexpr std::size_t kMaxEntries = 453 * 8;
  std::array<std::uint16_t, kMaxEntries> ends_;
  std::size_t count_ = 0;
};

}  // namespace jet
