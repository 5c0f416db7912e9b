#include "jet/write/data_page.h"

#include <algorithm>
#include <cstring>

namespace jet::write {

std::optional<RowSlot> Slot(const std::uint8_t* page, int row) {
  int count = RowCount(page);
  if (row < 0 || row >= count || count > kMaxRowsPerPage) return std::nullopt;
  std::uint16_t raw = Get16(page + kDataPageHeader + 2 * row);
  RowSlot s;
  s.flags = raw & 0xE000;
  s.start = raw & row_flags::kOffsetMask;
  s.end = row == 0 ? kPageSize : (Get16(page + kDataPageHeader + 2 * (row - 1)) & row_flags::kOffsetMask);
  if (s.start > s.end || s.end > kPageSize || s.start < kDataPageHeader + 2 * count) return std::nullopt;
  return s;
}

void InitDataPage(std::uint8_t* page, std::uint32_t tdefPage, bool lval) {
  std::memset(page, 0, kPageSize);
  page[0] = 0x01;
  page[1] = 0x01;
  Put16(page + 2, kPageSize - kDataPageHeader);
  if (lval)
    std::memcpy(page + 4, "LVAL", 4);
  else
    Put32(page + 4, tdefPage);
}

static std::uint16_t LowestStart(const std::uint8_t* page) {
  int count = RowCount(page);
  return count == 0 ? kPageSize : (Get16(page + kDataPageHeader + 2 * (count - 1)) & row_flags::kOffsetMask);
}

bool HasRoom(const std::uint8_t* page, std::size_t size) {
  if (RowCount(page) >= kMaxRowsPerPage) return false;
  std::size_t tableEnd = kDataPageHeader + 2 * (RowCount(page) + 1);
  return LowestStart(page) >= tableEnd + size;
}

int AddRow(std::uint8_t* page, std::span<const std::uint8_t> row, std::uint16_t flags) {
  int count = RowCount(page);
  std::uint16_t start = std::uint16_t(LowestStart(page) - row.size());
  std::memcpy(page + start, row.data(), row.size());
  Put16(page + kDataPageHeader + 2 * count, start | flags);
  Put16(page + 12, count + 1);
  Put16(page + 2, std::uint32_t(start - (kDataPageHeader + 2 * (count + 1))));
  return count;
}

void SetRowFlags(std::uint8_t* page, int row, std::uint16_t flags) {
  std::uint8_t* slot = page + kDataPageHeader + 2 * row;
  Put16(slot, (Get16(slot) & row_flags::kOffsetMask) | flags);
}

bool ReplaceRow(std::uint8_t* page, int row, std::span<const std::uint8_t> bytes, std::uint16_t flags) {
  auto slot = Slot(page, row);
  if (!slot) return false;
  int count = RowCount(page);
  int delta = int(bytes.size()) - int(slot->end - slot->start);  // > 0: rows below move down
  std::uint16_t lowest = LowestStart(page);
  std::size_t tableEnd = kDataPageHeader + 2 * count;
  if (delta > 0 && lowest < tableEnd + std::size_t(delta)) return false;
  // Rows after `row` sit in [lowest, start); shift them by -delta.
  std::memmove(page + lowest - delta, page + lowest, slot->start - lowest);
  std::uint16_t newStart = std::uint16_t(slot->end - bytes.size());
  std::memcpy(page + newStart, bytes.data(), bytes.size());
  Put16(page + kDataPageHeader + 2 * row, newStart | flags);
  for (int r = row + 1; r < count; ++r) {
    std::uint8_t* s = page + kDataPageHeader + 2 * r;
    std::uint16_t raw = Get16(s);
    Put16(s, std::uint16_t(((raw & row_flags::kOffsetMask) - delta) | (raw & 0xE000)));
  }
  Put16(page + 2, std::uint32_t(FreeSpace(page) - delta));
  return true;
}

}  // namespace jet::write
