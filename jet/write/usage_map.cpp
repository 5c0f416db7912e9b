#include "jet/write/usage_map.h"

#include <array>
#include <cstring>

#include "jet/error.h"
#include "jet/usage_map.h"
#include "jet/format/data_page.h"
#include "jet/write/page_store.h"

namespace jet::write {
namespace {

[[noreturn]] void MapDamaged(std::uint32_t rowPointer, const std::string& why = "") {
  throw Error(text::ErrorKind::Damaged, "damaged usage map at page " + std::to_string(rowPointer >> 8) + (why.empty() ? "" : ": " + why));
}

// The bytes of the map row, writable when `p` is.
template <typename Byte>
std::span<Byte> MapRow(Byte* p, std::uint32_t rowPointer) {
  if (p[0] != kDataPageType) MapDamaged(rowPointer, "not a data page");
  auto slot = Slot(p, int(rowPointer & 0xFF));
  if (!slot || slot->deleted() || slot->end - slot->start < std::ptrdiff_t(kUsageMapHeader))
    MapDamaged(rowPointer, "no map row " + std::to_string(rowPointer & 0xFF));
  return {p + slot->start, std::size_t(slot->end - slot->start)};
}

}  // namespace

std::vector<std::uint8_t> UsageMap::EmptyRow() { return std::vector<std::uint8_t>(kUsageMapRowSize, 0); }

UsageMap UsageMap::Load(PageStore& store, std::uint32_t rowPointer, bool global) {
  UsageMap m;
  m.rowPointer_ = rowPointer;
  m.global_ = global;
  const auto span = MapRow(store.read(rowPointer >> 8), rowPointer);
  const std::vector<std::uint8_t> row(span.begin(), span.end());  // other reads may drop the page
  DecodedUsageMap decoded;
  try {
    decoded = DecodeUsageMap(row, store.pageCount(),
                             [&](PageNumber n) { return ByteSpan(store.read(n), kPageSize); });
  } catch (const Error& e) {
    MapDamaged(rowPointer, e.what());
  }
  // Only the free-page map may name pages past the end (Access marks them free there).
  if (!global && decoded.namesPagesPastEnd()) MapDamaged(rowPointer, "it names pages past the end of the file");
  m.reference_ = decoded.reference;
  m.bitmapPages_ = std::move(decoded.bitmapPages);
  m.pages_.insert(decoded.pages.begin(), decoded.pages.end());
  return m;
}

void UsageMap::save(PageStore& store, const std::function<std::uint32_t()>& allocate) {
  if (!dirty_) return;
  const std::size_t rowSize = MapRow(store.read(rowPointer_ >> 8), rowPointer_).size();
  const std::uint32_t limit = store.pageCount();
  const std::uint32_t first = pages_.empty() ? 0 : *pages_.begin();
  const std::uint32_t last = pages_.empty() ? 0 : *pages_.rbegin();
  const std::uint32_t start = global_ ? 0 : (first & ~7u);
  const std::uint32_t capacity = InlineMapCapacity(rowSize);
  const bool fitsInline = global_ ? limit <= capacity : pages_.empty() || last - start < capacity;
  if (reference_ || !fitsInline) return saveReference(store, allocate, rowSize);
  EncodeInlineMap(MapRow(store.modify(rowPointer_ >> 8), rowPointer_), start, pages_,
                  global_ ? limit : UINT64_MAX);
  dirty_ = false;
}

void UsageMap::saveReference(PageStore& store, const std::function<std::uint32_t()>& allocate, std::size_t rowSize) {
  reference_ = true;
  bitmapPages_.resize(ReferenceMapSlots(rowSize), 0);
  std::size_t needed = pages_.empty() ? 0 : MapSlotsFor(std::uint64_t(*pages_.rbegin()) + 1);
  // The free-page map covers the whole file, so that a reader of it sees every page.
  if (global_) needed = std::max(needed, MapSlotsFor(store.pageCount()));
  if (needed > bitmapPages_.size())
    throw Error(text::ErrorKind::SizeLimit, "the usage map at page " + std::to_string(rowPointer_ >> 8) + " cannot cover a file this large");
  for (std::size_t k = 0; k < needed; ++k)
    if (bitmapPages_[k] == 0) bitmapPages_[k] = allocate();
  // Only bitmap pages whose bits changed join the change (and its journal).
  std::array<std::uint8_t, kPageSize> image;
  for (std::size_t k = 0; k < bitmapPages_.size(); ++k) {
    if (bitmapPages_[k] == 0) continue;
    EncodeMapPage(image, k, pages_);
    if (std::memcmp(store.read(bitmapPages_[k]), image.data(), kPageSize) != 0)
      std::memcpy(store.modify(bitmapPages_[k]), image.data(), kPageSize);
  }
  EncodeReferenceMap(MapRow(store.modify(rowPointer_ >> 8), rowPointer_), bitmapPages_);
  dirty_ = false;
}

}  // namespace jet::write
