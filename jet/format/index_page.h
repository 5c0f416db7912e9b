#pragma once
// Index pages (0x03 intermediate, 0x04 leaf), one owner for both sides: entries sit end
// to end after an entry mask that marks where each ends; every entry but the first
// leaves out the prefix the page's entries share. A leaf entry is a key and a row
// pointer; an intermediate entry repeats the last entry of a child and names that child
// (big-endian). The reader searches a page in place (`IndexPage`: keys compared on the
// page bytes, the shared prefix included, without copying entries out); the writer
// reads whole entries through the same view and lays pages out with `BuildIndexPage`.
// Header fields and the mask sit where the file's format puts them (Access 97 pages:
// a shorter header and a 226-byte mask).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "jet/byte_io.h"
#include "jet/database.h"
#include "jet/index_key.h"
#include "jet/page_file.h"

namespace jet {

inline constexpr std::uint8_t kIndexNodePage = 0x03;
inline constexpr std::uint8_t kIndexLeafPage = 0x04;
inline constexpr std::size_t kIndexFreeSpaceOffset = 2;
inline constexpr std::size_t kIndexOwnerOffset = 4;   // the table definition page
inline constexpr std::size_t kIndexChildBytes = 4;    // the child page ending an intermediate entry

[[noreturn]] void ThrowIndexPageDamaged(PageNumber number);

class IndexPage {
 public:
  // Error when the page is not an index page or its entries are damaged. The page
  // bytes (and the layout) must outlive the view.
  IndexPage(ByteSpan page, PageNumber number, const format::Layout& layout);

  std::uint8_t type() const { return page_[0]; }
  bool leaf() const { return leaf_; }
  std::size_t size() const { return count_; }
  PageNumber owner() const { return U32(page_, kIndexOwnerOffset); }
  PageNumber prev() const { return U32(page_, layout_.indexPrevPage); }
  PageNumber next() const { return U32(page_, layout_.indexNextPage); }
  // Intermediate pages: the child holding the keys above the page's last entry (it has
  // no entry of its own); 0 when every child has an entry.
  PageNumber tail() const { return U32(page_, layout_.indexTailPage); }
  std::size_t prefixLength() const { return prefixLength_; }

  // Entry i's key against `prefix` (a key or the leading columns of one): negative when
  // the key sorts before it, 0 when the key starts with it, positive after.
  int compare(std::size_t i, ByteSpan prefix) const;
  // A key readied for several compares with this page's entries: its bytes against the
  // prefix every entry but the first shares, compared once.
  struct Probe {
    ByteSpan key;
    std::size_t same = 0;  // leading bytes the key and the shared prefix agree on
    int order = 0;         // how the shared prefix sorts against the key where they differ
  };
  Probe probe(ByteSpan key) const;
  // As compare(i, key), for the key of `probe`.
  int compare(std::size_t i, const Probe& probe) const;
  // The first entry whose key does not sort before `prefix`; size() when none.
  std::size_t lowerBound(ByteSpan prefix) const;
  // The first entry whose whole key sorts after `key` (a key sorts after its prefixes);
  // size() when none.
  std::size_t upperBound(ByteSpan key) const;

  RowId row(std::size_t i) const;
  // The rows of entries [begin, end) appended to `out`, read along the mask in one pass.
  void appendRows(std::size_t begin, std::size_t end, std::vector<RowId>& out) const;
  // Intermediate pages: the child page whose last entry is entry i.
  PageNumber child(std::size_t i) const;
  IndexKey key(std::size_t i) const;

  // Where each entry ends, worked out once: a view kept and searched again (an index's
  // upper pages, sought once per row of a join) finds entries by table from then on.
  void tabulateEnds();

  // Entry i whole (the shared prefix put back, child page included) into `out`, reused
  // to spare allocations.
  void entry(std::size_t i, std::vector<std::uint8_t>& out) const;
  // The first entry whose key and row pointer (the child page left out) do not sort
  // before `entry` in byte order, a shorter one before a longer that starts with it;
  // size() when none.
  std::size_t entryLowerBound(ByteSpan entry) const;

 private:
  // Entry i as the shared prefix (empty for the first entry) followed by its own bytes.
  struct Parts {
    ByteSpan prefix, own;
    std::size_t size() const { return prefix.size() + own.size(); }
    std::uint8_t at(std::size_t k) const { return k < prefix.size() ? prefix[k] : own[k - prefix.size()]; }
  };
  Parts parts(std::size_t i) const;
  // Where entry i ends: the (i+1)-th set bit of the mask.
  std::size_t end(std::size_t i) const;
  // Where the entry before the one ending at `at` ends (0 for the first).
  std::size_t endBefore(std::size_t at) const;
  RowId rowEndingAt(std::size_t end) const;
  std::size_t keyLength(std::size_t i) const { return parts(i).size() - pointerBytes_; }
  // The first `length` bytes of entry i against `bytes`, in byte order up to the shorter.
  int compareHead(const Parts& p, std::size_t length, ByteSpan bytes) const;

  ByteSpan page_;
  const format::Layout& layout_;
  std::size_t firstEntry_;
  bool leaf_ = false;
  std::size_t pointerBytes_ = 0;  // row pointer, and child page on intermediate pages
  std::size_t prefixLength_ = 0;
  // Entry i spans end(i-1) (or 0) .. end(i). The mask is held as words with the count of
  // entries before each, so a view costs a popcount per word however many entries the page
  // has (a seek's binary search touches a few of them, and a join seeks once per row); no
  // allocation per page visited. One bit per byte of the entry area bounds the count.
  static constexpr std::size_t kMaxEntries = 453 * 8;
  static constexpr std::size_t kMaskWords = (kMaxEntries + 63) / 64;
  std::array<std::uint64_t, kMaskWords> mask_;       // the mask, zero past its bytes
  std::array<std::uint16_t, kMaskWords + 1> before_;  // entries ending in the words before
  std::size_t words_ = 0;                             // up to the last word with a bit
  std::size_t count_ = 0;
  PageNumber number_ = 0;
  std::vector<std::uint16_t> ends_;  // end(i) by entry, once tabulated
};

// One index page as its header links and every entry whole.
struct IndexPageEntries {
  std::uint8_t type = 0;
  PageNumber prev = 0, next = 0, tail = 0;
  std::vector<std::vector<std::uint8_t>> entries;
};
IndexPageEntries ReadIndexPageEntries(const IndexPage& page);

// Lays out one page of `entries` (full entries, in order) into `page`: type, owner,
// free space, shared prefix (the longest the first and last entries share when
// `compress`), mask; links left zero. False when they do not fit.
bool BuildIndexPage(std::span<std::uint8_t> page, const format::Layout& layout, std::uint8_t type,
                    PageNumber owner, std::span<const ByteSpan> entries, bool compress);
// Copies onto a page just built the header bytes `BuildIndexPage` leaves zero and
// Access keeps (the links too when `links`).
void KeepIndexPageHeader(std::span<std::uint8_t> page, ByteSpan from, const format::Layout& layout, bool links);
// Bytes a page of `layout` has for entries.
inline std::size_t IndexEntrySpace(const format::Layout& layout) { return layout.pageSize - layout.indexFirstEntry(); }

}  // namespace jet
