/*
 * Reads and writes usage maps, the bitmaps that name sets of pages. An inline map holds its bits
 * in the row, counted from a start page; a reference map holds the numbers of pages that carry the
 * bits. DecodeUsageMapAt finds the row and supplies map pages to DecodeUsageMap, which gathers the
 * page numbers in ascending order. ReadUsageMap is the strict form, while the encoders fill
 * buffers the caller provides.
 */
#include "jet/usage_map.h"

#include <algorithm>
#include <string>

#include "jet/format/data_page.h"

namespace jet {

namespace {

void AddBits(ByteSpan bitmap, std::uint64_t firstPage, std::uint32_t pageCount, DecodedUsageMap& out) {
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    const std::uint8_t byte = bitmap[i];
    if (byte == 0) continue;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (!(byte & (1u << bit))) continue;
      // With `firstPage` 100, bit 2 of byte 1 names page 100 + 8 + 2 = 110. The sum is made in 64
      // bits so that a start near the 32-bit limit cannot wrap to a low page.
      const std::uint64_t page = firstPage + i * 8 + bit;
      if (page < pageCount) out.pages.push_back(static_cast<PageNumber>(page));
      else ++out.pagesBeyondEnd;
    }
  }
}

void SetBit(std::span<std::uint8_t> bitmap, std::uint64_t bit) {
  bitmap[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
}

}  // namespace

DecodedUsageMap DecodeUsageMap(ByteSpan row, std::uint32_t pageCount, const PageBytes& pageAt,
                               std::uint32_t pagesPerMapPage) {
  DecodedUsageMap map;
  const std::uint8_t type = U8(row, 0, "usage map");
  if (type == kUsageMapInline) {
    map.start = U32(row, 1, "usage map");
    AddBits(row.subspan(kUsageMapHeader), map.start, pageCount, map);
  } else if (type == kUsageMapReference) {
    map.reference = true;
    map.bitmapPages.assign(ReferenceMapSlots(row.size()), 0);
    for (std::size_t slot = 0; slot < map.bitmapPages.size(); ++slot) {
      const PageNumber mapPage = U32(row, 1 + 4 * slot);
      // Slots past the end are counted for the caller to judge, except numbers with the top bit
      // set, which are passed over without being counted.
      if (mapPage >= pageCount && mapPage < 0x80000000u) ++map.slotsPastEnd;
      if (mapPage == 0 || mapPage >= pageCount) continue;
      const ByteSpan page = pageAt(mapPage);
      if (page.size() < pagesPerMapPage / 8 + 4 || page[0] != kUsageMapPageType)
        ThrowDamaged("page " + std::to_string(mapPage) + " named by a usage map is not a usage map page");
      // An unused slot stays 0 instead of being removed, because a slot's position decides which
      // pages its bits stand for.
      map.bitmapPages[slot] = mapPage;
      AddBits(page.subspan(4, pagesPerMapPage / 8), std::uint64_t(slot) * pagesPerMapPage, pageCount, map);
    }
  } else {
    ThrowDamaged("unknown usage map type " + std::to_string(type));
  }
  return map;
}

// Pages before `start` or beyond the row's capacity are left out. Bits from `setFrom` on are set
// whether or not `pages` has them: with start 100 and `setFrom` 103, bits 3 and up are set.
void EncodeInlineMap(std::span<std::uint8_t> row, std::uint32_t start, const std::set<std::uint32_t>& pages,
                     std::uint64_t setFrom) {
  if (row.size() < kUsageMapHeader) ThrowDamaged("usage map row too short");
  std::fill(row.begin(), row.end(), std::uint8_t(0));
  row[0] = kUsageMapInline;
  for (int i = 0; i < 4; ++i) row[std::size_t(1 + i)] = std::uint8_t(start >> (8 * i));
  const auto bitmap = row.subspan(kUsageMapHeader);
  const std::uint64_t capacity = InlineMapCapacity(row.size());
  for (auto it = pages.lower_bound(start); it != pages.end() && *it - std::uint64_t(start) < capacity; ++it)
    SetBit(bitmap, *it - start);
  for (std::uint64_t bit = setFrom > start ? setFrom - start : 0; bit < capacity; ++bit) SetBit(bitmap, bit);
}

void EncodeReferenceMap(std::span<std::uint8_t> row, std::span<const PageNumber> bitmapPages) {
  std::fill(row.begin(), row.end(), std::uint8_t(0));
  row[0] = kUsageMapReference;
  const std::size_t slots = std::min(ReferenceMapSlots(row.size()), bitmapPages.size());
  for (std::size_t k = 0; k < slots; ++k)
    for (int i = 0; i < 4; ++i) row[1 + 4 * k + std::size_t(i)] = std::uint8_t(bitmapPages[k] >> (8 * i));
}

void EncodeMapPage(std::span<std::uint8_t> page, std::size_t slot, const std::set<std::uint32_t>& pages) {
  std::fill(page.begin(), page.end(), std::uint8_t(0));
  page[0] = kUsageMapPageType;
  page[1] = 0x01;
  const std::uint64_t base = std::uint64_t(slot) * kPagesPerMapPage;
  const auto bitmap = page.subspan(4);
  // The base is clamped before it is narrowed to the set's key type, since a high slot could
  // otherwise wrap round to low pages.
  for (auto it = pages.lower_bound(std::uint32_t(std::min<std::uint64_t>(base, UINT32_MAX)));
       it != pages.end() && *it < base + kPagesPerMapPage; ++it)
    SetBit(bitmap, *it - base);
}

DecodedUsageMap DecodeUsageMapAt(const PageFile& file, std::uint32_t rowPointer) {
  const RowPointer ptr = RowPointer::FromRaw(rowPointer);
  if (ptr.page == 0 || ptr.page >= file.pageCount())
    ThrowDamaged("a usage map is named at page " + std::to_string(ptr.page) + ", outside the file");
  DataPage holder(file.page(ptr.page), ptr.page, file.layout());
  const RowSlot slot = holder.slot(ptr.row);
  if (slot.deleted) ThrowDamaged("the usage map row at page " + std::to_string(ptr.page) + " is deleted");
  // Keeps the current map page held while its bytes are being read; the span returned below points
  // into it, and the next call replaces it.
  PageRef held;
  return DecodeUsageMap(holder.bytes(slot), file.pageCount(), [&](PageNumber n) {
    held = file.page(n);
    return ByteSpan(*held);
  }, file.layout().pagesPerMapPage());
}

// Throws when the map names pages past the end. Callers that want to count such pages and go on
// use DecodeUsageMapAt.
std::vector<PageNumber> ReadUsageMap(const PageFile& file, std::uint32_t rowPointer) {
  DecodedUsageMap map = DecodeUsageMapAt(file, rowPointer);
  if (map.namesPagesPastEnd()) ThrowDamaged("a usage map names pages beyond the end of the file");
  return std::move(map.pages);
}

}  // namespace jet
