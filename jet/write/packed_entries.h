#pragma once
// Index entries packed end to end in one buffer with the end offset of each: a few
// bytes of overhead per entry instead of one heap block each.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "jet/write/bytes.h"

namespace jet::write {

using EntrySpan = std::span<const std::uint8_t>;

// Byte order, a shorter entry before a longer one that starts with it.
inline int CompareEntries(EntrySpan a, EntrySpan b) {
  std::size_t n = std::min(a.size(), b.size());
  if (int c = n ? std::memcmp(a.data(), b.data(), n) : 0) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

class PackedEntries {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::size_t bytes() const { return bytes_.size(); }

  EntrySpan at(std::size_t i) const {
    std::size_t start = i ? ends_[i - 1] : 0;
    return {bytes_.data() + start, ends_[i] - start};
  }

  void reserve(std::size_t entries, std::size_t bytes) {
    ends_.reserve(entries);
    bytes_.reserve(bytes);
  }

  void append(EntrySpan e) {
    bytes_.insert(bytes_.end(), e.begin(), e.end());
    ends_.push_back(std::uint32_t(bytes_.size()));
  }

  // The first entry not before `e`; size() when none (the entries must be sorted).
  std::size_t lowerBound(EntrySpan e) const {
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (CompareEntries(at(mid), e) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

 private:
  ByteVec bytes_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace jet::write
