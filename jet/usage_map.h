#pragma once
// Usage maps: which pages belong to a table (or index, or long-value column). A map is
// a row on a data page: type 0 holds a start page and a bitmap inline, type 1 lists
// pages of type 0x05, each a bitmap of the next 4092 * 8 pages.
#include <vector>

#include "jet/page_file.h"

namespace jet {

inline constexpr std::uint8_t kUsageMapInline = 0x00;
inline constexpr std::uint8_t kUsageMapReference = 0x01;
inline constexpr std::uint8_t kUsageMapPageType = 0x05;
inline constexpr std::uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;

// Pages set in the map at `rowPointer` (page << 8 | row), ascending. Error when the map
// is damaged or names a page beyond the end of the file.
std::vector<PageNumber> ReadUsageMap(const PageFile& file, std::uint32_t rowPointer);

}  // namespace jet
