#pragma once
// An owned POSIX file descriptor with positioned reads and writes that either
// complete or throw dbase::Error.
#include <cstdint>
#include <filesystem>
#include <span>

namespace dbase {

class FileHandle {
 public:
  FileHandle() = default;
  // Opens with open(2) flags; throws Error (with `what` in the message) on failure.
  FileHandle(const std::filesystem::path& path, int flags, const char* what);
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  std::uint64_t size() const;
  void writeAt(std::uint64_t offset, std::span<const char> bytes);
  // Reads exactly bytes.size() bytes; false when the file ends first.
  bool readAt(std::uint64_t offset, std::span<char> bytes) const;
  void truncate(std::uint64_t size);
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace dbase
