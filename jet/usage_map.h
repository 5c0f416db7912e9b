#pragma once
// Usage maps (page maps): which pages belong to a table, an index or a long-value
// column, and on page 1 which pages of the file are free. A map is a row on a data
// page. Type 0 (inline) holds a start page and a bitmap in the row; type 1 (reference)
// lists pages of type 0x05, slot k a bitmap of pages k * 32736 to (k + 1) * 32736 - 1
// (8 * (page size - 4) pages a slot: 16 352 in Access 97 files).
// This module owns the format; the reader (`ReadUsageMap`), the writer
// (`write::UsageMap`) and the checker decode and encode maps only through it.
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <vector>

#include "jet/byte_io.h"
#include "jet/page_file.h"

namespace jet {

inline constexpr std::uint8_t kUsageMapInline = 0x00;
inline constexpr std::uint8_t kUsageMapReference = 0x01;
inline constexpr std::uint8_t kUsageMapPageType = 0x05;
inline constexpr std::uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;  // 4 KB pages
inline constexpr std::size_t kUsageMapRowSize = 69;  // as Access makes a map row
inline constexpr std::size_t kUsageMapHeader = 5;    // type + start page (inline)

// A map row and the bitmap pages it names, decoded.
struct DecodedUsageMap {
  bool reference = false;
  std::uint32_t start = 0;                // inline: the page of the first bit
  std::vector<PageNumber> bitmapPages;    // reference: one per slot, 0 where the slot names no page
  std::vector<PageNumber> pages;          // pages set in the map that lie in the file, ascending
  std::uint32_t pagesBeyondEnd = 0;       // set bits that name a page past the end of the file
  std::uint32_t slotsPastEnd = 0;         // reference slots naming a page number past the end
                                          // (below 0x80000000; above, a slot names no page)

  // Only the free-page map may name pages past the end; elsewhere rows would be lost.
  bool namesPagesPastEnd() const { return pagesBeyondEnd != 0 || slotsPastEnd != 0; }
};

// The page `n` of the file; the span stays valid until the next call.
using PageBytes = std::function<ByteSpan(PageNumber)>;

// Decodes the map row `row` of a file of `pageCount` pages. A reference slot that names
// no page of the file (0, or past the end such as the 0xFFFFFF80 Access leaves in
// unused slots) is an empty slot; the ones below 0x80000000 are counted in
// `slotsPastEnd`. Error when the type is unknown, the row is too short or a slot names
// a page that is not a map page.
// `pagesPerMapPage` follows the file's page size.
DecodedUsageMap DecodeUsageMap(ByteSpan row, std::uint32_t pageCount, const PageBytes& pageAt,
                               std::uint32_t pagesPerMapPage = kPagesPerMapPage);

// Pages an inline row of `rowSize` bytes covers from its start page.
inline std::uint32_t InlineMapCapacity(std::size_t rowSize) {
  return rowSize < kUsageMapHeader ? 0 : std::uint32_t((rowSize - kUsageMapHeader) * 8);
}
// Bitmap pages a reference row of `rowSize` bytes can name.
inline std::size_t ReferenceMapSlots(std::size_t rowSize) { return rowSize < 1 ? 0 : (rowSize - 1) / 4; }
// Slots needed for pages below `end`.
inline std::size_t MapSlotsFor(std::uint64_t end) { return std::size_t((end + kPagesPerMapPage - 1) / kPagesPerMapPage); }

// Writes an inline map into `row`: `pages` relative to `start`, and every bit from
// `setFrom` on (the free-page map marks the pages past the end of the file as free).
void EncodeInlineMap(std::span<std::uint8_t> row, std::uint32_t start, const std::set<std::uint32_t>& pages,
                     std::uint64_t setFrom = UINT64_MAX);
// Writes a reference map row naming `bitmapPages` (0 for an empty slot).
void EncodeReferenceMap(std::span<std::uint8_t> row, std::span<const PageNumber> bitmapPages);
// Writes the bitmap page of slot `slot`: its header and the bits of `pages` it covers.
void EncodeMapPage(std::span<std::uint8_t> page, std::size_t slot, const std::set<std::uint32_t>& pages);

// The map at `rowPointer` (page << 8 | row) decoded. Error when the row or a bitmap
// page is damaged.
DecodedUsageMap DecodeUsageMapAt(const PageFile& file, std::uint32_t rowPointer);

// Pages set in the map at `rowPointer`, ascending. Error when the map is damaged or
// names a page beyond the end of the file.
std::vector<PageNumber> ReadUsageMap(const PageFile& file, std::uint32_t rowPointer);

}  // namespace jet
