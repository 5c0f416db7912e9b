#include "jet/usage_map.h"

#include <string>

#include "jet/byte_io.h"
#include "jet/data_page.h"

namespace jet {

namespace {

void AddBits(ByteSpan bitmap, std::uint64_t firstPage, std::uint32_t pageCount,
             std::vector<PageNumber>& out) {
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    std::uint8_t byte = bitmap[i];
    if (byte == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(byte & (1u << bit))) continue;
      const std::uint64_t page = firstPage + i * 8 + static_cast<unsigned>(bit);
      if (page >= pageCount)
        ThrowDamaged("a usage map names page " + std::to_string(page) + " beyond the end of the file");
      out.push_back(static_cast<PageNumber>(page));
    }
  }
}

}  // namespace

std::vector<PageNumber> ReadUsageMap(const PageFile& file, std::uint32_t rowPointer) {
  const RowPointer ptr = RowPointer::FromRaw(rowPointer);
  DataPage holder(file.page(ptr.page), ptr.page);
  const RowSlot slot = holder.slot(ptr.row);
  if (slot.deleted) ThrowDamaged("a usage map row is deleted");
  const ByteSpan row = holder.bytes(slot);
  const std::uint32_t pageCount = file.pageCount();
  std::vector<PageNumber> pages;
  const std::uint8_t type = U8(row, 0, "usage map");
  if (type == kUsageMapInline) {
    const std::uint32_t start = U32(row, 1, "usage map");
    AddBits(row.subspan(5), start, pageCount, pages);
  } else if (type == kUsageMapReference) {
    for (std::size_t off = 1, i = 0; off + 4 <= row.size(); off += 4, ++i) {
      const std::uint32_t mapPage = U32(row, off);
      if (mapPage == 0) continue;
      const PageRef mp = file.page(mapPage);
      if ((*mp)[0] != kUsageMapPageType)
        ThrowDamaged("page " + std::to_string(mapPage) + " is not a usage map page");
      AddBits(ByteSpan(*mp).subspan(4), static_cast<std::uint64_t>(i) * kPagesPerMapPage, pageCount, pages);
    }
  } else {
    ThrowDamaged("unknown usage map type " + std::to_string(type));
  }
  return pages;
}

}  // namespace jet
