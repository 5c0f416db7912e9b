#pragma once
// Where the writer keeps Memo and OLE values: rows of long-value pages it fills and frees
// through its page store. The fields and rows themselves are `jet/format/long_value`'s.
#include <cstdint>
#include <functional>
#include <span>

#include "jet/format/long_value.h"
#include "jet/write/bytes.h"

namespace jet::write {

class PageStore;

// Long-value rows as the page store holds them (the pages of this statement included).
class StoreLongValueRows final : public format::LongValueRows {
 public:
  explicit StoreLongValueRows(PageStore& store) : store_(store) {}
  ByteSpan row(jet::RowPointer pointer) override;
  std::uint64_t maxLength() const override;

 private:
  PageStore& store_;
};

class LongValues {
 public:
  // `allocate` gives a fresh page (usage maps kept by the caller); `release` frees one.
  LongValues(PageStore& store, std::function<std::uint32_t()> allocate,
             std::function<void(std::uint32_t)> release);

  // The row field for `data`: header plus, for short values, the data itself.
  ByteVec write(std::span<const std::uint8_t> data);
  // The value behind a row field. Error when damaged.
  ByteVec read(std::span<const std::uint8_t> field) const;
  // The rows values are read from.
  format::LongValueRows& rows() const { return rows_; }
  // Frees the long-value rows of a row field (nothing for inline values).
  void release(std::span<const std::uint8_t> field);

  // Forgets the page new values were being added to (after an undo).
  void resetPlacement() { current_ = 0; }

 private:
  std::uint32_t addRow(std::span<const std::uint8_t> bytes);
  PageStore& store_;
  std::function<std::uint32_t()> allocate_;
  std::function<void(std::uint32_t)> releasePage_;
  mutable StoreLongValueRows rows_;
  std::uint32_t current_ = 0;  // long-value page with room, 0 = none yet
};

}  // namespace jet::write
