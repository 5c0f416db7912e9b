#include "jet/data_page.h"

#include <string>

#include "jet/text_codec.h"

namespace jet {

DataPage::DataPage(PageRef page, PageNumber number, const format::Layout& layout)
    : page_(std::move(page)), number_(number), firstRow_(layout.dataFirstRow) {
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

RowSlot DataPage::slot(std::uint16_t i) const {
  if (i >= rowCount_)
    ThrowDamaged("row " + std::to_string(i) + " does not exist on page " + std::to_string(number_));
  const std::size_t pageSize = page_->size();
  const std::uint16_t raw = U16(*page_, firstRow_ + 2u * i);
  RowSlot s;
  s.deleted = (raw & kRowDeleted) != 0;
  s.overflow = (raw & kRowOverflow) != 0;
  s.start = raw & kRowOffsetMask;
  s.end = i == 0 ? static_cast<std::uint16_t>(pageSize)
                 : static_cast<std::uint16_t>(U16(*page_, firstRow_ + 2u * (i - 1)) & kRowOffsetMask);
  const std::size_t tableEnd = firstRow_ + 2u * rowCount_;
  if (!s.deleted && (s.start < tableEnd || s.end > pageSize || s.start > s.end))
    ThrowDamaged("row " + std::to_string(i) + " on page " + std::to_string(number_) + " has bad bounds");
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
