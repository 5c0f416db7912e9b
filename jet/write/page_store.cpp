#include "jet/write/page_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "jet/error.h"

namespace jet::write {
namespace {

constexpr char kJournalMagic[8] = {'T', 'A', 'B', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kJournalHeader = 24;  // magic, original page count, records, checksum
int gFailAfterWrites = -1;

std::string SystemMessage(const std::string& what, const std::filesystem::path& file) {
  return what + " " + file.string() + ": " + std::strerror(errno);
}

// Every write of the store goes through here, so a test can make one fail.
void WriteAll(int fd, const void* data, std::size_t size, off_t offset,
              const std::filesystem::path& file) {
  if (gFailAfterWrites >= 0) {
    if (gFailAfterWrites == 0) {
      errno = ENOSPC;
      throw Error(text::ErrorKind::FileWrite, SystemMessage("cannot write", file), file.string(), errno);
    }
    --gFailAfterWrites;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(text::ErrorKind::FileWrite, SystemMessage("cannot write", file), file.string(), errno);
    }
    p += n;
    size -= std::size_t(n);
    offset += n;
  }
}

void ReadAll(int fd, void* data, std::size_t size, off_t offset, const std::filesystem::path& file) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pread(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error(text::ErrorKind::FileRead, SystemMessage("cannot read", file), file.string(), errno);
    p += n;
    size -= std::size_t(n);
    offset += n;
  }
}

void SyncFd(int fd, const std::filesystem::path& file) {
  if (::fsync(fd) != 0) throw Error(text::ErrorKind::FileWrite, SystemMessage("cannot flush", file), file.string(), errno);
}

void SyncFolder(const std::filesystem::path& file) {
  auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

std::uint64_t Checksum(const std::uint8_t* p, std::size_t n, std::uint64_t h = 1469598103934665603ull) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

struct Fd {
  int fd = -1;
  ~Fd() { if (fd >= 0) ::close(fd); }
};

}  // namespace

std::filesystem::path PageStore::JournalPath(const std::filesystem::path& file) {
  return std::filesystem::path(file.string() + ".tabulon-journal");
}

void PageStore::InjectWriteFailure(int afterWrites) { gFailAfterWrites = afterWrites; }

void PageStore::RecoverJournal(const std::filesystem::path& file) {
  auto journal = JournalPath(file);
  Fd j{::open(journal.c_str(), O_RDONLY | O_CLOEXEC)};
  if (j.fd < 0) return;
  struct stat st {};
  ::fstat(j.fd, &st);
  bool complete = false;
  std::uint8_t header[kJournalHeader] = {};
  std::vector<std::uint8_t> body;
  if (st.st_size >= off_t(kJournalHeader)) {
    ReadAll(j.fd, header, kJournalHeader, 0, journal);
    std::uint32_t records = Get32(header + 12);
    std::size_t bodySize = std::size_t(records) * (4 + kPageSize);
    if (std::memcmp(header, kJournalMagic, 8) == 0 && st.st_size == off_t(kJournalHeader + bodySize)) {
      body.resize(bodySize);
      if (bodySize) ReadAll(j.fd, body.data(), bodySize, kJournalHeader, journal);
      std::uint64_t sum = Checksum(header, 16);
      sum = Checksum(body.data(), body.size(), sum);
      std::uint64_t stored = Get32(header + 16) | (std::uint64_t(Get32(header + 20)) << 32);
      complete = (sum == stored);
    }
  }
  if (complete) {
    Fd f{::open(file.c_str(), O_RDWR | O_CLOEXEC)};
    if (f.fd < 0) throw Error(text::ErrorKind::FileWrite, SystemMessage("cannot recover", file), file.string(), errno);
    std::uint32_t records = Get32(header + 12);
    for (std::uint32_t i = 0; i < records; ++i) {
      const std::uint8_t* rec = body.data() + std::size_t(i) * (4 + kPageSize);
      WriteAll(f.fd, rec + 4, kPageSize, off_t(Get32(rec)) * off_t(kPageSize), file);
    }
    std::uint32_t originalPages = Get32(header + 8);
    if (::ftruncate(f.fd, off_t(originalPages) * off_t(kPageSize)) != 0)
      throw Error(text::ErrorKind::FileWrite, SystemMessage("cannot recover", file), file.string(), errno);
    FileLock::Touch(f.fd);
    SyncFd(f.fd, file);
  }
  // An incomplete journal means the file itself was never touched.
  ::unlink(journal.c_str());
  SyncFolder(file);
}

void PageStore::RecoverIfHot(FileLock& lock) {
  const auto journal = JournalPath(lock.path());
  // A journal under a live writer's reserved lock is that writer's, and the file it
  // lets this reader see is whole: pages change only under the exclusive lock.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (lock.reserved() || !std::filesystem::exists(journal) || lock.reservedElsewhere()) return;
    if (!lock.canWrite())
      throw RecoveryNeededError(text::ErrorKind::RecoveryNeeded, "the database " + lock.path().string() +
                                " needs recovery: a change was interrupted and its journal " + journal.string() +
                                " must be rolled back by a program that may write the file",
                                lock.path().string());
    // Without its shared lock, so two readers recovering at once do not wait on each other.
    lock.unlockShared();
    try {
      lock.lockReserved();
      try {
        lock.lockExclusive();
        RecoverJournal(lock.path());
        lock.unlockExclusive();
      } catch (...) {
        lock.unlockExclusive();
        lock.unlockReserved();
        throw;
      }
      lock.unlockReserved();
    } catch (...) {
      lock.lockShared();
      throw;
    }
    lock.lockShared();
  }
}

namespace {

std::uint32_t WholePages(int fd, const std::filesystem::path& file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Error(text::ErrorKind::FileRead, SystemMessage("cannot read", file), file.string(), errno);
  if (st.st_size % off_t(kPageSize) != 0 || st.st_size < off_t(2 * kPageSize))
    throw FormatError("not a Jet 4 database (size is not a whole number of pages): " + file.string(), file.string());
  return std::uint32_t(st.st_size / off_t(kPageSize));
}

}  // namespace

std::unique_ptr<PageStore> PageStore::OpenForWriting(const std::filesystem::path& file,
                                                     std::shared_ptr<FileLock> lock) {
  Fd f{::open(file.c_str(), O_RDWR | O_CLOEXEC)};
  if (f.fd < 0) return nullptr;
  if (!lock) lock = std::make_shared<FileLock>(file);
  if (!lock->canWrite()) return nullptr;
  // A journal left by a killed writer is rolled back now; one of a live writer is its own.
  if (std::filesystem::exists(JournalPath(file)) && !lock->reservedElsewhere()) {
    lock->lockShared();
    try {
      RecoverIfHot(*lock);
    } catch (...) {
      lock->unlockShared();
      throw;
    }
    lock->unlockShared();
  }
  const std::uint32_t pages = WholePages(f.fd, file);
  auto store = std::unique_ptr<PageStore>(new PageStore(file, f.fd, pages, std::move(lock)));
  f.fd = -1;
  return store;
}

std::unique_ptr<PageStore> PageStore::OpenForReading(const std::filesystem::path& file) {
  Fd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) throw Error(text::ErrorKind::FileOpen, SystemMessage("cannot open", file), file.string(), errno);
  auto lock = std::make_shared<FileLock>(file);
  lock->lockShared();
  try {
    RecoverIfHot(*lock);
    const std::uint32_t pages = WholePages(f.fd, file);
    auto store = std::unique_ptr<PageStore>(new PageStore(file, f.fd, pages, lock));
    f.fd = -1;
    store->readOnly_ = true;
    return store;
  } catch (...) {
    lock->unlockShared();
    throw;
  }
}

PageStore::PageStore(std::filesystem::path path, int fd, std::uint32_t pages, std::shared_ptr<FileLock> lock)
    : path_(std::move(path)), fd_(fd), pageCount_(pages), filePageCount_(pages), lock_(std::move(lock)),
      stamp_(lock_->stamp()) {}

PageStore::~PageStore() {
  if (readOnly_) lock_->unlockShared();
  else lock_->unlockReserved();
  if (fd_ >= 0) ::close(fd_);
}

bool PageStore::beginWrite() {
  if (readOnly_) throw ReadOnlyError("the database " + path_.string() + " is open read-only");
  if (lock_->reserved()) return false;
  lock_->lockReserved();
  try {
    // Under the reserved lock a journal is always one a killed writer left.
    if (std::filesystem::exists(JournalPath(path_))) {
      lock_->lockExclusive();
      try {
        RecoverJournal(path_);
      } catch (...) {
        lock_->unlockExclusive();
        throw;
      }
      lock_->unlockExclusive();
    }
    const FileStamp now = lock_->stamp();
    if (now == stamp_) return false;
    filePageCount_ = pageCount_ = WholePages(fd_, path_);
    cache_.clear();
    stamp_ = now;
    return true;
  } catch (...) {
    lock_->unlockReserved();
    throw;
  }
}

void PageStore::endWrite() { lock_->unlockReserved(); }

const std::uint8_t* PageStore::read(std::uint32_t page) {
  if (auto it = dirty_.find(page); it != dirty_.end()) return it->second->data();
  if (page >= filePageCount_)
    throw Error(text::ErrorKind::Damaged, "damaged database: page " + std::to_string(page) + " is past the end of " + path_.string());
  if (auto it = cache_.find(page); it != cache_.end()) return it->second->data();
  if (cache_.size() >= 2048) cache_.clear();
  auto buf = std::make_unique<Page>();
  ReadAll(fd_, buf->data(), kPageSize, off_t(page) * off_t(kPageSize), path_);
  return cache_.emplace(page, std::move(buf)).first->second->data();
}

std::uint8_t* PageStore::modify(std::uint32_t page) {
  if (readOnly_) throw ReadOnlyError("the database " + path_.string() + " is open read-only");
  if (onModify) onModify(page);
  if (auto it = dirty_.find(page); it != dirty_.end()) return it->second->data();
  auto buf = std::make_unique<Page>();
  std::memcpy(buf->data(), read(page), kPageSize);
  return dirty_.emplace(page, std::move(buf)).first->second->data();
}

std::uint32_t PageStore::append() {
  if (readOnly_) throw ReadOnlyError("the database " + path_.string() + " is open read-only");
  if (pageCount_ >= kMaxFilePages)
    throw Error(text::ErrorKind::SizeLimit, "the database " + path_.string() + " has reached the 2 GB size limit of the format", path_.string());
  std::uint32_t n = pageCount_++;
  auto buf = std::make_unique<Page>();
  buf->fill(0);
  dirty_.emplace(n, std::move(buf));
  return n;
}

void PageStore::truncatePending(std::uint32_t pageCount) {
  if (pageCount < filePageCount_) pageCount = filePageCount_;
  for (auto it = dirty_.lower_bound(pageCount); it != dirty_.end();) it = dirty_.erase(it);
  pageCount_ = std::min(pageCount_, pageCount);
}

void PageStore::rollback() {
  dirty_.clear();
  pageCount_ = filePageCount_;
  endWrite();
}

void PageStore::writeJournal(const std::filesystem::path& journal) {
  Fd j{::open(journal.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (j.fd < 0) throw Error(text::ErrorKind::JournalWrite, SystemMessage("cannot create the journal", journal), journal.string(), errno);
  std::vector<std::uint8_t> body;
  std::uint32_t records = 0;
  for (auto& [page, data] : dirty_) {
    if (page >= filePageCount_) continue;
    std::uint8_t rec[4 + kPageSize];
    Put32(rec, page);
    ReadAll(fd_, rec + 4, kPageSize, off_t(page) * off_t(kPageSize), path_);
    body.insert(body.end(), rec, rec + sizeof rec);
    ++records;
  }
  std::uint8_t header[kJournalHeader] = {};
  std::memcpy(header, kJournalMagic, 8);
  Put32(header + 8, filePageCount_);
  Put32(header + 12, records);
  std::uint64_t sum = Checksum(header, 16);
  sum = Checksum(body.data(), body.size(), sum);
  Put32(header + 16, std::uint32_t(sum));
  Put32(header + 20, std::uint32_t(sum >> 32));
  if (!body.empty()) WriteAll(j.fd, body.data(), body.size(), kJournalHeader, journal);
  WriteAll(j.fd, header, kJournalHeader, 0, journal);
  SyncFd(j.fd, journal);
  SyncFolder(journal);
}

void PageStore::writePages() {
  for (auto& [page, data] : dirty_)
    WriteAll(fd_, data->data(), kPageSize, off_t(page) * off_t(kPageSize), path_);
  stamp_ = FileLock::Touch(fd_);
  SyncFd(fd_, path_);
}

void PageStore::commit() {
  if (dirty_.empty()) {
    endWrite();
    return;
  }
  auto journal = JournalPath(path_);
  try {
    writeJournal(journal);
    lock_->lockExclusive();
  } catch (...) {
    ::unlink(journal.c_str());
    rollback();
    throw;
  }
  try {
    writePages();
  } catch (...) {
    // Put the original pages back; the journal stays if even that fails, and the next
    // open finishes the job.
    int saved = gFailAfterWrites;
    gFailAfterWrites = -1;
    try {
      RecoverJournal(path_);
    } catch (...) {
    }
    gFailAfterWrites = saved;
    cache_.clear();
    stamp_ = lock_->stamp();
    lock_->unlockExclusive();
    rollback();
    throw;
  }
  ::unlink(journal.c_str());
  SyncFolder(path_);
  lock_->unlockExclusive();
  filePageCount_ = pageCount_;
  for (auto& [page, data] : dirty_) cache_[page] = std::move(data);
  dirty_.clear();
  endWrite();
}

}  // namespace jet::write
