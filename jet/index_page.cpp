#include "jet/index_page.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace jet {

namespace {

[[noreturn]] void Damaged(PageNumber number, const char* what) {
  ThrowDamaged("index page " + std::to_string(number) + " has " + what);
}

// Compares the first `n` bytes of `a` with `b` (b.size() >= n).
int CompareBytes(ByteSpan a, const std::uint8_t* b, std::size_t n) {
  return n ? std::memcmp(a.data(), b, n) : 0;
}

}  // namespace

IndexPage::IndexPage(const PageBuffer& page, PageNumber number, const format::Layout& layout)
    : page_(page), layout_(layout), firstEntry_(layout.indexFirstEntry()) {
  if (page.size() < layout.pageSize) ThrowDamaged("page " + std::to_string(number) + " is short");
  leaf_ = page[0] == kIndexLeafPage;
  if (!leaf_ && page[0] != kIndexNodePage)
    ThrowDamaged("page " + std::to_string(number) + " is not an index page");
  pointerBytes_ = leaf_ ? 4 : 8;
  prefixLength_ = layout.indexPrefixLengthBytes == 1 ? U8(page_, layout.indexPrefixLength)
                                                     : U16(page_, layout.indexPrefixLength);
  // The mask read eight bytes at a time: pages are mostly zero bits past their last entry.
  const std::size_t maskSize = std::min(layout.indexEntryMaskSize, kMaxEntries / 8);
  std::size_t start = 0;
  for (std::size_t at = 0; at < maskSize; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, page.data() + layout.indexEntryMask + at, std::min<std::size_t>(8, maskSize - at));
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    for (; word; word &= word - 1) {
      const std::size_t end = at * 8 + static_cast<std::size_t>(std::countr_zero(word));
      if (end <= start || firstEntry_ + end > layout.pageSize) Damaged(number, "bad entry bounds");
      if (count_ == 0 && prefixLength_ > end) Damaged(number, "a bad prefix");
      const std::size_t size = end - start + (count_ == 0 ? 0 : prefixLength_);
      if (size < pointerBytes_) Damaged(number, "a short entry");
      ends_[count_++] = static_cast<std::uint16_t>(end);
      start = end;
    }
  }
}

IndexPage::Parts IndexPage::parts(std::size_t i) const {
  const std::size_t start = i ? ends_[i - 1] : 0;
  const ByteSpan own = page_.subspan(firstEntry_ + start, ends_[i] - start);
  if (i == 0) return {{}, own};
  return {page_.subspan(firstEntry_, prefixLength_), own};
}

int IndexPage::compare(std::size_t i, ByteSpan prefix) const {
  const Parts p = parts(i);
  const std::size_t length = p.size() - pointerBytes_;
  const std::size_t n = std::min(length, prefix.size());
  // The shared prefix, then the entry's own bytes, each cut at n.
  const std::size_t head = std::min(p.prefix.size(), n);
  if (const int c = CompareBytes(p.prefix, prefix.data(), head)) return c;
  if (const int c = CompareBytes(p.own, prefix.data() + head, n - head)) return c;
  return length < prefix.size() ? -1 : 0;
}

std::size_t IndexPage::lowerBound(ByteSpan prefix) const {
  std::size_t lo = 0, hi = size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (compare(mid, prefix) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::size_t IndexPage::upperBound(ByteSpan key) const {
  std::size_t lo = 0, hi = size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int c = compare(mid, key);
    if (c < 0 || (c == 0 && keyLength(mid) == key.size())) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Row pointers and child pages are big-endian in index entries.
RowId IndexPage::row(std::size_t i) const {
  const Parts p = parts(i);
  const std::size_t k = p.size() - pointerBytes_;
  return {(static_cast<std::uint32_t>(p.at(k)) << 16) | (static_cast<std::uint32_t>(p.at(k + 1)) << 8) | p.at(k + 2),
          p.at(k + 3)};
}

PageNumber IndexPage::child(std::size_t i) const {
  if (leaf_) return 0;
  const Parts p = parts(i);
  const std::size_t k = p.size() - 4;
  return (static_cast<std::uint32_t>(p.at(k)) << 24) | (static_cast<std::uint32_t>(p.at(k + 1)) << 16) |
         (static_cast<std::uint32_t>(p.at(k + 2)) << 8) | p.at(k + 3);
}

IndexKey IndexPage::key(std::size_t i) const {
  const Parts p = parts(i);
  IndexKey key(keyLength(i));
  for (std::size_t k = 0; k < key.size(); ++k) key[k] = p.at(k);
  return key;
}

}  // namespace jet
