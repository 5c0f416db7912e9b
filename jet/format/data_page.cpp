#include "jet/format/data_page.h"

#include <algorithm>
#include <cstring>

#include <string>

#include "jet/text_codec.h"

namespace jet {

DataPage::DataPage(PageRef page, PageNumber number, const format::Layout& layout)
    : page_(std::move(page)), number_(number), layout_(&layout), firstRow_(layout.dataFirstRow) {
  if (!IsDataPage(*page_))
    ThrowDamaged("page " + std::to_string(number) + " is not a data page");
  rowCount_ = U16(*page_, layout.dataRowCount);
  if (firstRow_ + 2u * rowCount_ > page_->size())
    ThrowDamaged("page " + std::to_string(number) + " has an impossible row count");
}

bool HoldsRowsOf(ByteSpan page, PageNumber n, PageNumber tableDefPage, std::u16string_view tableName) {
  const auto listed = [&] {
    return "page " + std::to_string(n) + " in the page map of table \"" + ToUtf8(tableName) + "\"";
  };
  if (U8(page, 0) != kDataPageType) ThrowDamaged(listed() + " is not a data page");
  const std::uint32_t owner = U32(page, kDataPageOwnerOffset);
  if (owner == kLongValueOwner) return false;
  if (owner != tableDefPage) ThrowDamaged(listed() + " belongs to another table");
  return true;
}


namespace {

[[noreturn, gnu::cold, gnu::noinline]] void ThrowBadSlot(std::uint16_t i, PageNumber page, const char* what) {
  ThrowDamaged("row " + std::to_string(i) + (std::string(what) == "missing" ? " does not exist on page " + std::to_string(page)
                                                                           : " on page " + std::to_string(page) + " has bad bounds"));
}

}  // namespace

RowSlot DataPage::slot(std::uint16_t i) const {
  if (i >= rowCount_) [[unlikely]] ThrowBadSlot(i, number_, "missing");
  const std::size_t pageSize = page_->size();
  const StoredSlot stored = ReadStoredSlot(page_->data(), i, pageSize, *layout_);
  RowSlot s;
  s.deleted = (stored.flags & kRowDeleted) != 0;
  s.overflow = (stored.flags & kRowOverflow) != 0;
  s.start = stored.start;
  s.end = stored.end;
  const std::size_t tableEnd = firstRow_ + 2u * rowCount_;
  if (!s.deleted && (s.start < tableEnd || s.end > pageSize || s.start > s.end)) [[unlikely]]
    ThrowBadSlot(i, number_, "bounds");
  if (s.deleted && (s.start > s.end || s.end > pageSize)) s.start = s.end = 0;
  return s;
}

ByteSpan LongValueRow(const PageFile& file, RowPointer pointer, PageRef& holder) {
  holder = file.page(pointer.page);
  DataPage page(holder, pointer.page, file.layout());
  if (page.owner() != kLongValueOwner)
    ThrowDamaged("page " + std::to_string(pointer.page) + " is not a long-value page");
  const RowSlot s = page.slot(pointer.row);
  if (s.deleted) ThrowDamaged("a long value points to a deleted row on page " + std::to_string(pointer.page));
  return page.bytes(s);
}

}  // namespace jet

namespace jet::write {

std::optional<RowSlot> Slot(const std::uint8_t* page, int row) {
  int count = RowCount(page);
  if (row < 0 || row >= count || count > kMaxRowsPerPage) return std::nullopt;
  const StoredSlot stored = ReadStoredSlot(page, std::size_t(row), kPageSize, format::LayoutOf(FormatVersion::Jet4));
  RowSlot s;
  s.flags = stored.flags & 0xE000;
  s.start = stored.start;
  s.end = stored.end;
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
