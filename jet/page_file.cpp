#include "jet/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>

#include "jet/error.h"

namespace jet {

namespace {

std::string SystemMessage(int err) { return std::strerror(err); }

}  // namespace

std::unique_ptr<PageFile> PageFile::Open(const std::filesystem::path& file, bool readOnly,
                                         std::size_t cachePages) {
  int fd = -1;
  if (!readOnly) {
    fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) readOnly = true;  // not writable: fall back to reading
  }
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw Error(text::ErrorKind::FileOpen, "cannot open " + file.string() + ": " + SystemMessage(errno), file.string(), errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(text::ErrorKind::NotAFile, "cannot open " + file.string() + ": not a regular file", file.string());
  }
  return std::unique_ptr<PageFile>(new PageFile(file, fd, readOnly,
                                                static_cast<std::uint64_t>(st.st_size),
                                                cachePages < 16 ? 16 : cachePages));
}

PageFile::PageFile(std::filesystem::path path, int fd, bool readOnly, std::uint64_t size,
                   std::size_t cachePages)
    : path_(std::move(path)), fd_(fd), readOnly_(readOnly), fileSize_(size),
      cachePages_(cachePages) {}

PageFile::~PageFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint32_t PageFile::pageCount() const {
  const auto filePages = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(fileSize_ / pageSize_, 0xFFFFFFu + 1));
  return overlay_ ? overlay_->pageCount(filePages) : filePages;
}

PageRef PageFile::load(PageNumber n, bool deciphered) const {
  if (static_cast<std::uint64_t>(n) >= fileSize_ / pageSize_)
    throw Error(text::ErrorKind::Damaged, "damaged database: page " + std::to_string(n) + " lies beyond the end of the file (" +
                std::to_string(fileSize_ / pageSize_) + " pages)");
  auto buffer = freshBuffer();  // a page the cache let go of, when it has one
  std::size_t done = 0;
  const off_t base = static_cast<off_t>(n) * static_cast<off_t>(pageSize_);
  while (done < pageSize_) {
    const ssize_t got = ::pread(fd_, buffer->data() + done, pageSize_ - done, base + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error(text::ErrorKind::FileRead, "cannot read " + path_.string() + ": " + SystemMessage(errno), path_.string(), errno);
    }
    if (got == 0) throw Error(text::ErrorKind::Damaged, "damaged database: page " + std::to_string(n) + " is cut short");
    done += static_cast<std::size_t>(got);
  }
  if (deciphered) decipher(n, *buffer);
  return buffer;
}

PageRef PageFile::cached(PageNumber n, bool* firstUse) const {
  if (overlay_) {
    if (auto p = overlay_->find(n)) return p;
  }
  auto& recent = recent_[n % kRecentPages];
  if (recent.first == n && recent.second) return recent.second;
  if (auto it = cache_.find(n); it != cache_.end()) {
    CachedPage& found = *it->second;
    if (found.unused) {
      found.unused = false;  // its first use: still fresh
      if (firstUse) *firstUse = true;
      fresh_.splice(fresh_.begin(), fresh_, it->second);
      return found.page;
    }
    keep(it->second);
    recent = {n, found.page};
    return found.page;
  }
  return nullptr;
}

void PageFile::keep(CacheList::iterator at) const {
  kept_.splice(kept_.begin(), at->kept ? kept_ : fresh_, at);
  at->kept = true;
  trimCache();
}

void PageFile::trimCache() const {
  // Kept pages past their share go back among the fresh ones, and fresh pages past
  // theirs leave the cache.
  const std::size_t keptLimit = cachePages_ - freshLimit();
  while (kept_.size() > keptLimit) {
    fresh_.splice(fresh_.begin(), kept_, std::prev(kept_.end()));
    fresh_.front().kept = false;
  }
  while (fresh_.size() > freshLimit()) {
    const PageNumber evicted = fresh_.back().number;
    cache_.erase(evicted);
    // The table of recent hits lets go of it too, so that its buffer is free to reuse.
    if (auto& recent = recent_[evicted % kRecentPages]; recent.first == evicted) recent = {};
    recycle(std::const_pointer_cast<PageBuffer>(std::move(fresh_.back().page)));
    fresh_.pop_back();
  }
}

PageRef PageFile::page(PageNumber n, Reuse reuse) const {
  bool firstUse = false;
  PageRef found = cached(n, &firstUse);
  // A page among the last walk's, asked for by name: the walk's gaps are wanted.
  if ((!found || firstUse) && n > walkFrom_ && n < walkTo_) walkGapsWanted_ = true;
  if (found) return found;
  // A miss that goes on from an earlier one reads ahead: tables and long values mostly
  // sit on consecutive pages, and one read of several pages costs far less than one
  // read per page. A scattered miss (an index seek, a row fetched by id) reads one page.
  const std::uint64_t filePages = fileSize_ / pageSize_;
  const std::uint32_t ahead = !continuesRun(n) ? 1 : static_cast<std::uint32_t>(
      std::min<std::uint64_t>(kReadAheadPages, n < filePages ? filePages - n : 1));
  // With a writer's overlay too: page() asks the overlay before the cache, and the
  // writer's commits drop the cache (refresh).
  return readRun(n, ahead, reuse);
}

PageRef PageFile::pageOfWalk(PageNumber n, std::span<const PageNumber> upcoming) const {
  if (auto p = cached(n)) return p;
  // The pages to read: `n` and the walk's next pages within a window after it that are
  // neither cached nor the overlay's, as runs of consecutive pages.
  constexpr PageNumber kWindow = 8 * kReadAheadPages;
  const std::uint64_t filePages = fileSize_ / pageSize_;
  std::array<PageNumber, kReadAheadPages> wanted;
  std::uint32_t count = 0;
  wanted[count++] = n;
  for (const PageNumber p : upcoming) {
    if (count == kReadAheadPages || p >= filePages || p <= wanted[count - 1] || p - n >= kWindow) break;
    if (cache_.count(p)) continue;  // (a page the overlay holds may be read too: the overlay answers first)
    wanted[count++] = p;
  }
  const bool gaps = walkGapsWanted_;
  walkGapsWanted_ = false;
  walkFrom_ = n;
  if (gaps) {
    // The pages from `n` to the walk's last in reach, gaps and all, as one read.
    const PageNumber last = std::min<PageNumber>(wanted[count - 1], n + kReadAheadPages - 1);
    walkTo_ = last + 1;
    return readRun(n, last - n + 1);  // the pages after `n` wait for their first use
  }
  walkTo_ = wanted[count - 1];
  PageRef result;
  for (std::uint32_t i = 0; i < count;) {
    std::uint32_t j = i + 1;
    while (j < count && wanted[j] == wanted[j - 1] + 1) ++j;
    PageRef first = readRun(wanted[i], j - i, Reuse::Unknown, i == 0);
    if (i == 0) result = std::move(first);
    i = j;
  }
  return result;
}

PageRef PageFile::readRun(PageNumber n, std::uint32_t ahead, Reuse reuse, bool firstWanted) const {
  PageRef result;
  if (ahead <= 1) {
    result = load(n, true);
    remember(n, result, reuse, !firstWanted);
    return result;
  }
  // The pages are read straight into their buffers (buffers the cache let go of when
  // there are such): no copy, no allocation per page.
  std::array<std::shared_ptr<PageBuffer>, kReadAheadPages> buffers;
  std::array<iovec, kReadAheadPages> parts{};
  for (std::uint32_t i = 0; i < ahead; ++i) {
    buffers[i] = freshBuffer();
    parts[i] = {buffers[i]->data(), pageSize_};
  }
  const std::size_t wanted = ahead * pageSize_;
  std::size_t done = 0;
  const off_t base = static_cast<off_t>(n) * static_cast<off_t>(pageSize_);
  while (done < wanted) {
    const std::size_t first = done / pageSize_;
    const iovec whole = parts[first];
    parts[first].iov_base = static_cast<std::uint8_t*>(whole.iov_base) + done % pageSize_;
    parts[first].iov_len = pageSize_ - done % pageSize_;
    const ssize_t got = ::preadv(fd_, parts.data() + first, static_cast<int>(ahead - first),
                                 base + static_cast<off_t>(done));
    parts[first] = whole;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  const std::uint32_t complete = static_cast<std::uint32_t>(done / pageSize_);
  if (complete == 0) {
    result = load(n, true);  // reports the error
    remember(n, result, reuse, !firstWanted);
    return result;
  }
  for (std::uint32_t i = ahead; i-- > 0;) {
    if (i >= complete || (i != 0 && cache_.count(n + i))) {
      recycle(std::move(buffers[i]));
      continue;
    }
    decipher(n + i, *buffers[i]);
    if (i == 0) result = buffers[i];
    remember(n + i, std::move(buffers[i]), i == 0 ? reuse : Reuse::Unknown, i != 0 || !firstWanted);
  }
  return result;
}

std::shared_ptr<PageBuffer> PageFile::freshBuffer() const {
  if (spare_.empty()) return std::make_shared<PageBuffer>(pageSize_);
  auto buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void PageFile::recycle(std::shared_ptr<PageBuffer> buffer) const {
  // Only a buffer nobody else holds: a caller's PageRef stays as it was.
  if (buffer && buffer.use_count() == 1 && spare_.size() < kReadAheadPages) spare_.push_back(std::move(buffer));
}

bool PageFile::continuesRun(PageNumber n) const {
  for (std::size_t r = 0; r < kRuns; ++r) {
    PageNumber& end = runEnds_[r];
    if (end != 0 && n + kReadAheadPages >= end && n <= end + kReadAheadPages) {
      // Two misses close together may be chance (rows read by id in an index's order
      // land near each other now and then); a third makes it a run worth reading ahead.
      const bool run = confirmed_[r];
      confirmed_[r] = true;
      end = n + (run ? kReadAheadPages : 1);
      return run;
    }
  }
  runEnds_[nextRun_] = n + 1;
  confirmed_[nextRun_] = false;
  nextRun_ = (nextRun_ + 1) % kRuns;
  return false;
}

void PageFile::remember(PageNumber n, PageRef page, Reuse reuse, bool unused) const {
  const bool likely = reuse == Reuse::Likely;
  CacheList& list = likely ? kept_ : fresh_;
  list.push_front({n, std::move(page), likely, unused && !likely});
  cache_[n] = list.begin();
  trimCache();
}

PageRef PageFile::rawPage(PageNumber n) const { return load(n, false); }

void PageFile::setFormat(const format::FileFormat& format) {
  format_ = format;
  pageSize_ = format.pageSize();
  spare_.clear();  // buffers of the old page size
  invalidateAll();
}

void PageFile::writePage(PageNumber n, std::span<const std::uint8_t> data) {
  if (readOnly_) throw ReadOnlyError("the database is open read-only");
  if (data.size() != pageSize_) throw Error(text::ErrorKind::Internal, "internal: page write of wrong size");
  const off_t base = static_cast<off_t>(n) * static_cast<off_t>(pageSize_);
  std::size_t done = 0;
  while (done < pageSize_) {
    const ssize_t put = ::pwrite(fd_, data.data() + done, pageSize_ - done, base + static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw Error(text::ErrorKind::FileWrite, "cannot write " + path_.string() + ": " + SystemMessage(errno), path_.string(), errno);
    }
    done += static_cast<std::size_t>(put);
  }
  const std::uint64_t end = static_cast<std::uint64_t>(base) + pageSize_;
  if (end > fileSize_) fileSize_ = end;
  invalidate(n);
}

void PageFile::resize(std::uint32_t pages) {
  if (readOnly_) throw ReadOnlyError("the database is open read-only");
  const off_t size = static_cast<off_t>(pages) * static_cast<off_t>(pageSize_);
  if (::ftruncate(fd_, size) != 0)
    throw Error(text::ErrorKind::FileWrite, "cannot resize " + path_.string() + ": " + SystemMessage(errno), path_.string(), errno);
  fileSize_ = static_cast<std::uint64_t>(size);
  invalidateAll();
}

void PageFile::sync() {
  if (!readOnly_ && ::fsync(fd_) != 0)
    throw Error(text::ErrorKind::FileWrite, "cannot flush " + path_.string() + ": " + SystemMessage(errno), path_.string(), errno);
}

void PageFile::invalidate(PageNumber n) {
  if (recent_[n % kRecentPages].first == n) recent_[n % kRecentPages] = {};
  if (auto it = cache_.find(n); it != cache_.end()) {
    (it->second->kept ? kept_ : fresh_).erase(it->second);
    cache_.erase(it);
  }
}

void PageFile::invalidateAll() {
  recent_ = {};
  cache_.clear();
  fresh_.clear();
  kept_.clear();
}

void PageFile::refresh() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw Error(text::ErrorKind::FileRead, "cannot read " + path_.string() + ": " + SystemMessage(errno), path_.string(), errno);
  fileSize_ = static_cast<std::uint64_t>(st.st_size);
  invalidateAll();
}

}  // namespace jet
