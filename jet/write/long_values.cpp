#include "jet/write/long_values.h"

#include <algorithm>
#include <cstring>

#include "jet/error.h"
#include "jet/format/data_page.h"
#include "jet/write/page_store.h"

namespace jet::write {
namespace {

constexpr std::uint32_t kInline = 0x80000000u;
constexpr std::uint32_t kSinglePage = 0x40000000u;
constexpr std::uint32_t kLengthMask = 0x3FFFFFFFu;
constexpr std::size_t kHeader = 12;

std::span<const std::uint8_t> LvalRow(PageStore& store, std::uint32_t pointer) {
  std::uint32_t page = pointer >> 8;
  if (page == 0 || page >= store.pageCount()) throw Error(text::ErrorKind::Damaged, "damaged long value pointer");
  const std::uint8_t* p = store.read(page);
  if (p[0] != 0x01 || std::memcmp(p + 4, "LVAL", 4) != 0) throw Error(text::ErrorKind::Damaged, "damaged long value page " + std::to_string(page));
  auto slot = Slot(p, int(pointer & 0xFF));
  if (!slot) throw Error(text::ErrorKind::Damaged, "damaged long value page " + std::to_string(page));
  return {p + slot->start, std::size_t(slot->end - slot->start)};
}

}  // namespace

LongValues::LongValues(PageStore& store, std::function<std::uint32_t()> allocate,
                       std::function<void(std::uint32_t)> release)
    : store_(store), allocate_(std::move(allocate)), releasePage_(std::move(release)) {}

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
  if (data.size() > kLengthMask) throw Error(text::ErrorKind::ValueTooLarge, "long value is too large");
  ByteVec field(kHeader, 0);
  std::uint32_t length = std::uint32_t(data.size());
  if (data.size() <= kInlineLimit) {
    Put32(field.data(), length | kInline);
    field.insert(field.end(), data.begin(), data.end());
    return field;
  }
  if (data.size() <= kChunk) {
    Put32(field.data(), length | kSinglePage);
    Put32(field.data() + 4, addRow(data));
    return field;
  }
  // A chain: write the last piece first so each row can point at its successor.
  std::size_t pieces = (data.size() + kChunk - 1) / kChunk;
  std::uint32_t next = 0;
  for (std::size_t i = pieces; i-- > 0;) {
    std::size_t from = i * kChunk, n = std::min(kChunk, data.size() - from);
    ByteVec row(4);
    Put32(row.data(), next);
    row.insert(row.end(), data.begin() + long(from), data.begin() + long(from + n));
    next = addRow(row);
  }
  Put32(field.data(), length);
  Put32(field.data() + 4, next);
  return field;
}

ByteVec LongValues::read(std::span<const std::uint8_t> field) const {
  if (field.size() < kHeader) throw Error(text::ErrorKind::Damaged, "damaged long value field");
  std::uint32_t raw = Get32(field.data());
  std::uint32_t length = raw & kLengthMask;
  if (raw & kInline) {
    if (field.size() < kHeader + length) throw Error(text::ErrorKind::Damaged, "damaged long value field");
    return ByteVec(field.begin() + kHeader, field.begin() + long(kHeader + length));
  }
  std::uint32_t pointer = Get32(field.data() + 4);
  if (raw & kSinglePage) {
    auto row = LvalRow(store_, pointer);
    if (row.size() < length) throw Error(text::ErrorKind::Damaged, "damaged long value");
    return ByteVec(row.begin(), row.begin() + length);
  }
  ByteVec out;
  out.reserve(length);
  for (int guard = 0; out.size() < length; ++guard) {
    if (pointer == 0 || guard > 600000) throw Error(text::ErrorKind::Damaged, "damaged long value chain");
    auto row = LvalRow(store_, pointer);
    if (row.size() < 4) throw Error(text::ErrorKind::Damaged, "damaged long value chain");
    std::size_t n = std::min<std::size_t>(row.size() - 4, length - out.size());
    out.insert(out.end(), row.begin() + 4, row.begin() + 4 + long(n));
    pointer = Get32(row.data());
  }
  return out;
}

void LongValues::release(std::span<const std::uint8_t> field) {
  if (field.size() < kHeader) return;
  std::uint32_t raw = Get32(field.data());
  if (raw & kInline) return;
  std::uint32_t pointer = Get32(field.data() + 4);
  bool chain = !(raw & kSinglePage);
  for (int guard = 0; pointer != 0 && guard < 600000; ++guard) {
    std::uint32_t page = pointer >> 8;
    auto row = LvalRow(store_, pointer);
    std::uint32_t next = chain && row.size() >= 4 ? Get32(row.data()) : 0;
    std::uint8_t* p = store_.modify(page);
    SetRowFlags(p, int(pointer & 0xFF), row_flags::kDeleted);
    bool allDeleted = true;
    for (int r = 0; r < RowCount(p); ++r)
      if (auto s = Slot(p, r); s && !s->deleted()) allDeleted = false;
    if (allDeleted) {
      if (page == current_) current_ = 0;
      releasePage_(page);
    }
    pointer = next;
  }
}

}  // namespace jet::write
