#include "jet/write/index_page_codec.h"

#include <cstring>
#include <string>

#include "jet/error.h"
#include "jet/write/page_store.h"

namespace jet::write {

void IndexPageDamaged(std::uint32_t page) { throw Error(text::ErrorKind::Damaged, "damaged index page " + std::to_string(page)); }

IndexPageView::IndexPageView(PageStore& store, std::uint32_t page) {
  if (page == 0 || page >= store.pageCount()) IndexPageDamaged(page);
  p_ = store.read(page);
  if (type() != kIndexNode && type() != kIndexLeaf) IndexPageDamaged(page);
  prefix_ = Get16(p_ + 24);
  for (std::size_t bit = 1; bit <= kIndexEntrySpace; ++bit) {
    if (!(p_[kIndexMaskOffset + bit / 8] & (1u << (bit % 8)))) continue;
    if (kIndexMaskOffset + bit / 8 >= kIndexEntriesOffset) IndexPageDamaged(page);
    if (ends_.empty() && prefix_ > bit) IndexPageDamaged(page);
    ends_.push_back(std::uint16_t(bit));
  }
}

void IndexPageView::entry(std::size_t i, ByteVec& out) const {
  const std::uint8_t* data = p_ + kIndexEntriesOffset;
  std::size_t start = i ? ends_[i - 1] : 0;
  out.clear();
  if (i) out.insert(out.end(), data, data + prefix_);
  out.insert(out.end(), data + start, data + ends_[i]);
}

std::size_t IndexPageView::lowerBound(EntrySpan e, ByteVec& scratch) const {
  std::size_t cut = type() == kIndexNode ? 4 : 0;
  std::size_t lo = 0, hi = size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    entry(mid, scratch);
    EntrySpan own(scratch.data(), scratch.size() >= cut ? scratch.size() - cut : 0);
    if (CompareEntries(own, e) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

PageEntries ReadIndexPage(PageStore& store, std::uint32_t page) {
  IndexPageView view(store, page);
  PageEntries out;
  out.type = view.type();
  out.prev = view.prev();
  out.next = view.next();
  out.tail = view.tail();
  out.entries.resize(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) view.entry(i, out.entries[i]);
  return out;
}

namespace {

std::size_t CommonLength(EntrySpan a, EntrySpan b, std::size_t limit) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

bool BuildIndexPage(std::uint8_t* p, std::uint8_t type, std::uint32_t tdefPage, std::span<const EntrySpan> entries,
                    bool compress) {
  std::memset(p, 0, kPageSize);
  p[0] = type;
  p[1] = 0x01;
  Put32(p + 4, tdefPage);
  std::size_t prefix = 0;
  if (compress && entries.size() > 1)
    prefix = CommonLength(entries.front(), entries.back(), entries.front().size() - 1);
  std::size_t used = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t skip = i == 0 ? 0 : prefix;
    std::size_t n = entries[i].size() - skip;
    if (used + n > kIndexEntrySpace) return false;
    std::memcpy(p + kIndexEntriesOffset + used, entries[i].data() + skip, n);
    used += n;
    p[kIndexMaskOffset + used / 8] |= std::uint8_t(1u << (used % 8));
  }
  Put16(p + 2, std::uint32_t(kIndexEntrySpace - used));
  Put16(p + 24, std::uint32_t(prefix));
  return true;
}

}  // namespace jet::write
