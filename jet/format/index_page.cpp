#include "jet/format/index_page.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "jet/write/bytes.h"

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

void ThrowIndexPageDamaged(PageNumber number) { ThrowDamaged("index page " + std::to_string(number)); }

IndexPage::IndexPage(ByteSpan page, PageNumber number, const format::Layout& layout)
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

int IndexPage::compareHead(const Parts& p, std::size_t length, ByteSpan bytes) const {
  const std::size_t n = std::min(length, bytes.size());
  // The shared prefix, then the entry's own bytes, each cut at n.
  const std::size_t head = std::min(p.prefix.size(), n);
  if (const int c = CompareBytes(p.prefix, bytes.data(), head)) return c;
  return CompareBytes(p.own, bytes.data() + head, n - head);
}

int IndexPage::compare(std::size_t i, ByteSpan prefix) const {
  const Parts p = parts(i);
  const std::size_t length = p.size() - pointerBytes_;
  if (const int c = compareHead(p, length, prefix)) return c;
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
  const std::size_t end = ends_[i], start = i ? ends_[i - 1] : 0;
  if (leaf_ && end - start >= 4) {  // the pointer wholly in the entry's own bytes
    const std::uint8_t* at = page_.data() + firstEntry_ + end - 4;
    return {(static_cast<std::uint32_t>(at[0]) << 16) | (static_cast<std::uint32_t>(at[1]) << 8) | at[2], at[3]};
  }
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

void IndexPage::entry(std::size_t i, std::vector<std::uint8_t>& out) const {
  const Parts p = parts(i);
  out.assign(p.prefix.begin(), p.prefix.end());
  out.insert(out.end(), p.own.begin(), p.own.end());
}

std::size_t IndexPage::entryLowerBound(ByteSpan entry) const {
  const std::size_t childBytes = leaf_ ? 0 : kIndexChildBytes;
  std::size_t lo = 0, hi = size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const Parts p = parts(mid);
    const std::size_t length = p.size() - childBytes;
    int c = compareHead(p, length, entry);
    if (c == 0) c = length < entry.size() ? -1 : 0;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

IndexPageEntries ReadIndexPageEntries(const IndexPage& page) {
  IndexPageEntries out;
  out.type = page.type();
  out.prev = page.prev();
  out.next = page.next();
  out.tail = page.tail();
  out.entries.resize(page.size());
  for (std::size_t i = 0; i < page.size(); ++i) page.entry(i, out.entries[i]);
  return out;
}

namespace {

std::size_t CommonLength(ByteSpan a, ByteSpan b, std::size_t limit) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

bool BuildIndexPage(std::span<std::uint8_t> page, const format::Layout& layout, std::uint8_t type,
                    PageNumber owner, std::span<const ByteSpan> entries, bool compress) {
  using write::Put16;
  using write::Put32;
  std::fill(page.begin(), page.end(), std::uint8_t{0});
  std::uint8_t* p = page.data();
  p[0] = type;
  p[1] = 0x01;
  Put32(p + kIndexOwnerOffset, owner);
  std::size_t prefix = 0;
  if (compress && entries.size() > 1)
    prefix = CommonLength(entries.front(), entries.back(), entries.front().size() - 1);
  const std::size_t space = IndexEntrySpace(layout);
  std::size_t used = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t skip = i == 0 ? 0 : prefix;
    const std::size_t n = entries[i].size() - skip;
    if (used + n > space) return false;
    std::memcpy(p + layout.indexFirstEntry() + used, entries[i].data() + skip, n);
    used += n;
    p[layout.indexEntryMask + used / 8] |= std::uint8_t(1u << (used % 8));
  }
  Put16(p + kIndexFreeSpaceOffset, std::uint32_t(space - used));
  if (layout.indexPrefixLengthBytes == 1) p[layout.indexPrefixLength] = std::uint8_t(prefix);
  else Put16(p + layout.indexPrefixLength, std::uint32_t(prefix));
  return true;
}

void KeepIndexPageHeader(std::span<std::uint8_t> page, ByteSpan from, const format::Layout& layout, bool links) {
  const auto keep = [&](std::size_t begin, std::size_t end) {
    std::copy(from.begin() + std::ptrdiff_t(begin), from.begin() + std::ptrdiff_t(end), page.begin() + std::ptrdiff_t(begin));
  };
  keep(kIndexOwnerOffset + 4, layout.indexPrevPage);
  if (links) keep(layout.indexPrevPage, layout.indexTailPage + 4);
  keep(layout.indexPrefixLength + layout.indexPrefixLengthBytes, layout.indexEntryMask);
}

}  // namespace jet
