#pragma once
// A growable byte buffer that keeps short contents on the stack: text keys are built
// in it without a heap block for the common lengths.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace jet {

class KeyBuffer {
 public:
  KeyBuffer() = default;
  KeyBuffer(const KeyBuffer&) = delete;
  KeyBuffer& operator=(const KeyBuffer&) = delete;

  void push_back(std::uint8_t b) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = b;
  }
  void append(const std::uint8_t* p, std::size_t n) {
    if (size_ + n > capacity_) grow(size_ + n);
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  void append(std::size_t n, std::uint8_t b) {
    if (size_ + n > capacity_) grow(size_ + n);
    std::memset(data_ + size_, b, n);
    size_ += n;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t& back() { return data_[size_ - 1]; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }

 private:
  void grow(std::size_t need) {
    const std::size_t capacity = std::max(need, capacity_ * 2);
    auto heap = std::make_unique<std::uint8_t[]>(capacity);
    std::memcpy(heap.get(), data_, size_);
    heap_ = std::move(heap);
    data_ = heap_.get();
    capacity_ = capacity;
  }

  static constexpr std::size_t kInline = 384;
  std::array<std::uint8_t, kInline> inline_;
  std::unique_ptr<std::uint8_t[]> heap_;
  std::uint8_t* data_ = inline_.data();
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

}  // namespace jet
