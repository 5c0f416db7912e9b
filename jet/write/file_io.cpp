#include "jet/write/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "jet/error.h"

namespace jet::write {
namespace {
int gFailAfterWrites = -1;
bool gKillAtFailure = false;
}  // namespace

std::string SystemMessage(const std::string& what, const std::filesystem::path& file) {
  return what + " " + file.string() + ": " + std::strerror(errno);
}

void FailWriteAfter(int writes) {
  gFailAfterWrites = writes;
  gKillAtFailure = false;
}

void KillAtWrite(int writes) {
  gFailAfterWrites = writes;
  gKillAtFailure = true;
}
int WritesBeforeFailure() { return gFailAfterWrites; }

void WriteAll(int fd, const void* data, std::size_t size, off_t offset, const std::filesystem::path& file) {
  if (gFailAfterWrites >= 0) {
    if (gFailAfterWrites == 0) {
      if (gKillAtFailure) ::raise(SIGKILL);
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

void SyncData(int fd, const std::filesystem::path& file) {
  if (::fdatasync(fd) != 0) throw Error(text::ErrorKind::FileWrite, SystemMessage("cannot flush", file), file.string(), errno);
}

void SyncFolder(const std::filesystem::path& file) {
  auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

FileDescriptor::~FileDescriptor() {
  if (fd >= 0) ::close(fd);
}

}  // namespace jet::write
