#pragma once
// A set of a row's columns by index (which ones a cursor has decoded so far): a bit
// each, cleared for every row at the cost of a word per 64 columns.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace jet {

class ColumnSet {
 public:
  explicit ColumnSet(std::size_t columns) : words_((columns + 63) / 64) {}
  void clear() {
    if (words_.size() == 1) words_[0] = 0;  // a table of up to 64 columns: no call to memset
    else std::fill(words_.begin(), words_.end(), std::uint64_t{0});
  }
  bool contains(std::size_t k) const { return (words_[k / 64] >> (k % 64)) & 1u; }
  void insert(std::size_t k) { words_[k / 64] |= std::uint64_t{1} << (k % 64); }

 private:
  std::vector<std::uint64_t> words_;
};

}  // namespace jet
