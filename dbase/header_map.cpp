#include "dbase/header_map.h"

#include <sys/mman.h>

namespace dbase {

HeaderMap::HeaderMap(int fd, std::size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p != MAP_FAILED) {
    data_ = p;
    size_ = size;
  }
}

HeaderMap::~HeaderMap() { unmap(); }

HeaderMap& HeaderMap::operator=(HeaderMap&& other) noexcept {
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void HeaderMap::unmap() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
}

}  // namespace dbase
