#pragma once
// The pager: a Jet file as a sequence of pages (4096 bytes; 2048 in Access 97 files),
// read on demand through a page cache of fixed size (memory stays bounded whatever the
// file size).
//
// Pages are handed out as shared, immutable buffers: a page stays valid for as long as
// the caller holds its PageRef, even after the cache has dropped it.
//
// Encrypted databases: a PageCipher (jet/crypt/) deciphers every page but page 0 as it
// comes from the file, so the cache and everything above hold plain pages.
//
// Write hook: a write layer installs a PageOverlay; page() asks the overlay first (for
// pages changed in the current transaction), then the cache, then the file. The raw
// writePage()/sync()/resize() calls put pages into the file itself.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "jet/crypt/page_cipher.h"
#include "jet/format/file_format.h"

namespace jet {

inline constexpr std::size_t kPageSize = 4096;   // Jet 4 and ACE pages; the writer's
using PageNumber = std::uint32_t;
// Allocates a page's bytes without zeroing them first: a page buffer is always filled
// from the file (or by its writer) before anyone reads it.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) { ::new (static_cast<void*>(p)) U; }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
};
using PageBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;  // always pageSize() bytes
using PageRef = std::shared_ptr<const PageBuffer>;

// Pages not yet in the file (a transaction's changes). find() returns nullptr when the
// overlay does not hold the page.
class PageOverlay {
 public:
  virtual ~PageOverlay() = default;
  virtual PageRef find(PageNumber page) const = 0;
  // Page count including pages the overlay has appended.
  virtual std::uint32_t pageCount(std::uint32_t filePages) const = 0;
};

class PageFile {
 public:
  // Opens the file for reading and, unless readOnly or not writable, for writing.
  static std::unique_ptr<PageFile> Open(const std::filesystem::path& file, bool readOnly,
                                        std::size_t cachePages = 2048);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool readOnly() const { return readOnly_; }
  // Whole pages in the file (plus overlay pages). A trailing partial page is not counted.
  std::uint32_t pageCount() const;
  // Page `n`; Error when it lies beyond the end of the file.
  //
  // The cache is segmented: a page read once waits among the fresh pages (a quarter of
  // the cache), and only a page asked for again is kept among the rest; so a scan or a
  // run of row fetches cycles through the fresh pages' buffers and pushes out nothing
  // that is used again. `Reuse::Likely` keeps a page from its first read (index pages:
  // a seek comes back to them).
  enum class Reuse { Unknown, Likely };
  PageRef page(PageNumber n, Reuse reuse = Reuse::Unknown) const;
  // Page `n` of a walk over a known list of pages (a table's usage map) that goes on with
  // `upcoming`: on a miss, the next pages of that list lying close after `n` are read
  // with it, consecutive ones in one read, and the pages between them are not read at
  // all (a table's data pages sit among its long-value pages, which a scan rarely needs).
  PageRef pageOfWalk(PageNumber n, std::span<const PageNumber> upcoming) const;
  // A page exactly as stored (the header reader undoes page 0's masking itself).
  PageRef rawPage(PageNumber n) const;

  // The cipher of an encrypted database's pages (nullptr: stored plain).
  void setCipher(std::shared_ptr<const PageCipher> cipher) {
    cipher_ = std::move(cipher);
    invalidateAll();
  }

  // The file's format, known once page 0 is read (Jet 4 until then): sets the page size.
  void setFormat(const format::FileFormat& format);
  const format::FileFormat& format() const { return format_; }
  const format::Layout& layout() const { return format_.layout(); }
  std::size_t pageSize() const { return pageSize_; }

  void setOverlay(const PageOverlay* overlay) { overlay_ = overlay; }
  const PageOverlay* overlay() const { return overlay_; }

  // --- raw file writes for the write layer (ReadOnlyError when read-only) ---
  void writePage(PageNumber n, std::span<const std::uint8_t> data);
  void resize(std::uint32_t pages);
  void sync();
  // Drops cached copies (after the write layer changed the file).
  void invalidate(PageNumber n);
  void invalidateAll();
  // Drops every cached page and learns the file's size again (another process changed it).
  void refresh();
  int fileDescriptor() const { return fd_; }

 private:
  PageFile(std::filesystem::path path, int fd, bool readOnly, std::uint64_t size,
           std::size_t cachePages);
  PageRef load(PageNumber n, bool deciphered) const;
  // The cached page `n`, or nullptr (the overlay first).
  // `firstUse`, when given, is set when the page was read ahead and not asked for yet.
  PageRef cached(PageNumber n, bool* firstUse = nullptr) const;
  // Reads `count` consecutive pages from `first` into the cache (those not there yet) and
  // returns the first; a short read stops early and reports the first page's error. The
  // pages after the first wait for their first use, and so does the first unless
  // `firstWanted` (a walk's further runs).
  PageRef readRun(PageNumber first, std::uint32_t count, Reuse reuse = Reuse::Unknown, bool firstWanted = true) const;
  void decipher(PageNumber n, PageBuffer& page) const {
    if (cipher_ && n != 0) cipher_->decrypt(n, page);
  }
  // `unused`: read ahead, not asked for yet (its first use does not keep it).
  void remember(PageNumber n, PageRef page, Reuse reuse, bool unused = false) const;
  // A page buffer for a read: one the cache let go of, else a new one.
  std::shared_ptr<PageBuffer> freshBuffer() const;
  void recycle(std::shared_ptr<PageBuffer> buffer) const;
  // Does a miss at `n` continue one of the recent runs of misses? Updates the runs.
  bool continuesRun(PageNumber n) const;
  static constexpr std::uint32_t kReadAheadPages = 16;
  static constexpr std::size_t kRuns = 4;

  std::filesystem::path path_;
  int fd_ = -1;
  bool readOnly_ = true;
  std::uint64_t fileSize_ = 0;
  std::size_t cachePages_;
  std::shared_ptr<const PageCipher> cipher_;
  format::FileFormat format_;
  std::size_t pageSize_ = kPageSize;
  const PageOverlay* overlay_ = nullptr;
  // The cache: fresh pages (read once lately) and kept pages (asked for again, or likely
  // to be), each most recently used first.
  struct CachedPage {
    PageNumber number;
    PageRef page;
    bool kept = false;
    bool unused = false;  // read ahead and not asked for yet: its first use keeps it fresh
  };
  using CacheList = std::list<CachedPage>;
  mutable CacheList fresh_, kept_;
  mutable std::unordered_map<PageNumber, CacheList::iterator> cache_;
  // A quarter of the cache, and room for two read-ahead runs when the cache has it.
  std::size_t freshLimit() const {
    return std::max(cachePages_ / 4, std::min<std::size_t>(cachePages_, 2 * kReadAheadPages));
  }
  void keep(CacheList::iterator at) const;
  void trimCache() const;
  // Pages found in the cache lately, by page number modulo the table's size: a hit here
  // (an index's root and upper pages, sought once per row of a join) skips the lookup and
  // the LRU's reordering. A page that leaves the cache may stay here; it is still the page.
  static constexpr std::size_t kRecentPages = 64;
  mutable std::array<std::pair<PageNumber, PageRef>, kRecentPages> recent_;
  // Where recent runs of misses would go on (the page after each run's last read);
  // only a miss that continues one reads ahead, so scattered seeks read single pages.
  mutable std::array<PageNumber, kRuns> runEnds_{};
  mutable std::array<bool, kRuns> confirmed_{};  // the run has had two close misses
  mutable std::size_t nextRun_ = 0;
  mutable std::vector<std::shared_ptr<PageBuffer>> spare_;  // buffers no one holds any more
  // A walk reads the pages between its own too once they prove wanted (a dump reads
  // the long values stored among a table's pages): the range of the last walk read, and
  // whether a page of it the walk did not name was asked for since.
  mutable PageNumber walkFrom_ = 0, walkTo_ = 0;
  mutable bool walkGapsWanted_ = false;
};

}  // namespace jet
