#include "jet/write/usage_map.h"

#include <algorithm>
#include <cstring>

#include "jet/error.h"
#include "jet/write/data_page.h"
#include "jet/write/page_store.h"

namespace jet::write {
namespace {

constexpr std::size_t kMapRowSize = 69;
constexpr std::uint32_t kPagesPerBitmapPage = (kPageSize - 4) * 8;
constexpr std::size_t kMaxBitmapPages = (kMapRowSize - 1) / 4;

struct MapRow {
  std::uint8_t* bytes;
  std::size_t size;
};

RowSlot MapSlot(const std::uint8_t* page, std::uint32_t rowPointer) {
  auto slot = Slot(page, int(rowPointer & 0xFF));
  if (!slot || slot->end - slot->start < 5)
    throw Error("damaged usage map at page " + std::to_string(rowPointer >> 8));
  return *slot;
}

}  // namespace

std::vector<std::uint8_t> UsageMap::EmptyRow() { return std::vector<std::uint8_t>(kMapRowSize, 0); }

UsageMap UsageMap::Load(PageStore& store, std::uint32_t rowPointer, bool global) {
  UsageMap m;
  m.rowPointer_ = rowPointer;
  m.global_ = global;
  std::uint32_t page = rowPointer >> 8;
  const std::uint8_t* p = store.read(page);
  if (p[0] != 0x01) throw Error("damaged usage map at page " + std::to_string(page));
  RowSlot s = MapSlot(p, rowPointer);
  const std::uint8_t* row = p + s.start;
  std::size_t size = s.end - s.start;
  std::uint32_t limit = store.pageCount();
  if (row[0] == 0x00) {
    std::uint32_t start = Get32(row + 1);
    for (std::size_t i = 0; i < (size - 5) * 8; ++i)
      if (row[5 + i / 8] & (1u << (i % 8))) {
        std::uint32_t pg = start + std::uint32_t(i);
        if (pg < limit) m.pages_.insert(pg);
      }
  } else if (row[0] == 0x01) {
    m.reference_ = true;
    for (std::size_t k = 0; 1 + 4 * k + 4 <= size; ++k) {
      std::uint32_t mapPage = Get32(row + 1 + 4 * k);
      m.bitmapPages_.push_back(mapPage);
      if (mapPage == 0) continue;
      if (mapPage >= limit) throw Error("damaged usage map at page " + std::to_string(page));
      const std::uint8_t* b = store.read(mapPage);
      if (b[0] != 0x05) throw Error("damaged usage map page " + std::to_string(mapPage));
      for (std::uint32_t i = 0; i < kPagesPerBitmapPage; ++i)
        if (b[4 + i / 8] & (1u << (i % 8))) {
          std::uint32_t pg = std::uint32_t(k) * kPagesPerBitmapPage + i;
          if (pg < limit) m.pages_.insert(pg);
        }
    }
  } else {
    throw Error("damaged usage map at page " + std::to_string(page));
  }
  return m;
}

void UsageMap::save(PageStore& store, const std::function<std::uint32_t()>& allocate) {
  if (!dirty_) return;
  std::uint32_t page = rowPointer_ >> 8;
  std::uint32_t limit = store.pageCount();
  std::uint32_t first = pages_.empty() ? 0 : *pages_.begin();
  std::uint32_t last = pages_.empty() ? 0 : *pages_.rbegin();
  std::uint32_t start = global_ ? 0 : (first & ~7u);
  std::size_t rowSize = [&] {
    RowSlot s = MapSlot(store.read(page), rowPointer_);
    return std::size_t(s.end - s.start);
  }();
  std::size_t capacity = (rowSize - 5) * 8;
  bool fitsInline = pages_.empty() || (last - start < capacity);
  if (global_ && limit > capacity) fitsInline = false;
  if (!reference_ && fitsInline) {
    std::uint8_t* p = store.modify(page);
    RowSlot s = MapSlot(p, rowPointer_);
    std::uint8_t* row = p + s.start;
    std::size_t size = s.end - s.start;
    std::memset(row, 0, size);
    row[0] = 0x00;
    Put32(row + 1, start);
    for (std::uint32_t pg : pages_) row[5 + (pg - start) / 8] |= std::uint8_t(1u << ((pg - start) % 8));
    if (global_)
      for (std::size_t i = limit; i < (size - 5) * 8; ++i) row[5 + i / 8] |= std::uint8_t(1u << (i % 8));
    dirty_ = false;
    return;
  }
  if (!reference_) {
    reference_ = true;
    bitmapPages_.assign(kMaxBitmapPages, 0);
  }
  std::size_t needed = pages_.empty() ? 0 : last / kPagesPerBitmapPage + 1;
  if (global_) needed = std::max<std::size_t>(needed, (limit + kPagesPerBitmapPage - 1) / kPagesPerBitmapPage);
  if (needed > bitmapPages_.size()) throw Error("database is too large for its usage map");
  for (std::size_t k = 0; k < needed; ++k)
    if (bitmapPages_[k] == 0) {
      std::uint32_t np = allocate();
      std::uint8_t* b = store.modify(np);
      std::memset(b, 0, kPageSize);
      b[0] = 0x05;
      b[1] = 0x01;
      bitmapPages_[k] = np;
    }
  for (std::size_t k = 0; k < bitmapPages_.size(); ++k) {
    if (bitmapPages_[k] == 0) continue;
    std::uint8_t* b = store.modify(bitmapPages_[k]);
    std::memset(b + 4, 0, kPageSize - 4);
    std::uint32_t base = std::uint32_t(k) * kPagesPerBitmapPage;
    for (auto it = pages_.lower_bound(base); it != pages_.end() && *it < base + kPagesPerBitmapPage; ++it)
      b[4 + (*it - base) / 8] |= std::uint8_t(1u << ((*it - base) % 8));
  }
  std::uint8_t* p = store.modify(page);
  RowSlot s = MapSlot(p, rowPointer_);
  std::uint8_t* row = p + s.start;
  std::size_t size = s.end - s.start;
  std::memset(row, 0, size);
  row[0] = 0x01;
  for (std::size_t k = 0; k < bitmapPages_.size() && 1 + 4 * k + 4 <= size; ++k) Put32(row + 1 + 4 * k, bitmapPages_[k]);
  dirty_ = false;
}

}  // namespace jet::write
