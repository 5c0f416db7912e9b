#include "upkeep/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jet/error.h"

namespace upkeep {
namespace {

void Sync(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw jet::Error("cannot open " + path.string() + " to sync it: " + std::strerror(errno));
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0) throw jet::Error("cannot sync " + path.string() + ": " + std::strerror(error));
}

}  // namespace

PendingFile::PendingFile(std::filesystem::path destination) : destination_(std::move(destination)) {
  const auto folder = destination_.parent_path().empty() ? std::filesystem::path(".") : destination_.parent_path();
  temporary_ = folder / ("." + destination_.filename().string() + ".tabulon-rewrite");
  removeTemporary();
}

PendingFile::~PendingFile() {
  if (!placed_) removeTemporary();
}

void PendingFile::removeTemporary() const {
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
  std::filesystem::remove(temporary_.string() + ".tabulon-journal", ignored);
}

void PendingFile::putInPlace() {
  Sync(temporary_, O_RDONLY);
  std::error_code ec;
  std::filesystem::rename(temporary_, destination_, ec);
  if (ec) throw jet::Error("cannot put " + temporary_.string() + " in place of " + destination_.string() + ": " + ec.message());
  placed_ = true;
  Sync(destination_.parent_path().empty() ? std::filesystem::path(".") : destination_.parent_path(), O_RDONLY | O_DIRECTORY);
}

}  // namespace upkeep
