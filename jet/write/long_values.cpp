#include "jet/write/long_values.h"

#include <cstring>
#include <string>

#include "jet/error.h"
#include "jet/format/data_page.h"
#include "jet/write/page_store.h"

namespace jet::write {

ByteSpan StoreLongValueRows::row(jet::RowPointer pointer) {
  if (pointer.page == 0 || pointer.page >= store_.pageCount())
    throw Error(text::ErrorKind::Damaged, "damaged long value pointer");
  const std::uint8_t* p = store_.read(pointer.page);
  const auto damaged = [&] { return Error(text::ErrorKind::Damaged, "damaged long value page " + std::to_string(pointer.page)); };
  if (p[0] != kDataPageType || std::memcmp(p + kDataPageOwnerOffset, "LVAL", 4) != 0) throw damaged();
  const auto slot = Slot(p, pointer.row);
  if (!slot) throw damaged();
  return {p + slot->start, std::size_t(slot->end - slot->start)};
}

std::uint64_t StoreLongValueRows::maxLength() const { return std::uint64_t{store_.pageCount()} * kPageSize; }

LongValues::LongValues(PageStore& store, std::function<std::uint32_t()> allocate,
                       std::function<void(std::uint32_t)> release)
    : store_(store), allocate_(std::move(allocate)), releasePage_(std::move(release)), rows_(store) {}

std::uint32_t LongValues::addRow(std::span<const std::uint8_t> bytes) {
  if (current_ == 0 || current_ >= store_.pageCount() || !HasRoom(store_.read(current_), bytes.size())) {
    current_ = allocate_();
    InitDataPage(store_.modify(current_), 0, true);
  }
  std::uint8_t* p = store_.modify(current_);
  int row = AddRow(p, bytes);
  return RowPointer(current_, std::uint32_t(row));
}

ByteVec LongValues::write(std::span<const std::uint8_t> data) {
  return format::EncodeLongValue(data, [this](ByteSpan row) { return jet::RowPointer::FromRaw(addRow(row)); });
}

ByteVec LongValues::read(std::span<const std::uint8_t> field) const { return format::ReadLongValue(rows_, field); }

void LongValues::release(std::span<const std::uint8_t> field) {
  format::ForEachLongValueRow(rows_, field, [&](jet::RowPointer at) {
    std::uint8_t* p = store_.modify(at.page);
    SetRowFlags(p, at.row, row_flags::kDeleted);
    bool allDeleted = true;
    for (int r = 0; r < RowCount(p); ++r)
      if (auto s = Slot(p, r); s && !s->deleted()) allDeleted = false;
    if (allDeleted) {
      if (at.page == current_) current_ = 0;
      releasePage_(at.page);
    }
  });
}

}  // namespace jet::write
