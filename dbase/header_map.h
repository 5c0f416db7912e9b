#pragma once
// A shared, writable mapping of the start of a file. Stores into it reach the page
// cache at once, so other readers of the file see them without a write call. Empty
// (mapped() false) when the system refuses the mapping; callers then write instead.
#include <cstddef>
#include <utility>

namespace dbase {

class HeaderMap {
 public:
  HeaderMap() = default;
  HeaderMap(int fd, std::size_t size);
  ~HeaderMap();
  HeaderMap(HeaderMap&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  HeaderMap& operator=(HeaderMap&& other) noexcept;
  HeaderMap(const HeaderMap&) = delete;
  HeaderMap& operator=(const HeaderMap&) = delete;

  bool mapped() const { return data_ != nullptr; }
  char* bytes() const { return static_cast<char*>(data_); }

 private:
  void unmap();
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace dbase
