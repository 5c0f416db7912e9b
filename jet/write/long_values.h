#pragma once
// Memo and OLE values. A row holds a 12-byte header (length and kind, row pointer)
// and the value lives inline after it, in one row of an LVAL page, or in a chain of
// LVAL rows each starting with the pointer to the next.
#include <cstdint>
#include <functional>
#include <span>

#include "jet/write/bytes.h"

namespace jet::write {

class PageStore;

class LongValues {
 public:
  // `allocate` gives a fresh page (usage maps kept by the caller); `release` frees one.
  LongValues(PageStore& store, std::function<std::uint32_t()> allocate,
             std::function<void(std::uint32_t)> release);

  // The row field for `data`: header plus, for short values, the data itself.
  ByteVec write(std::span<const std::uint8_t> data);
  // The value behind a row field. Error when damaged.
  ByteVec read(std::span<const std::uint8_t> field) const;
  // Frees the LVAL rows of a row field (nothing for inline values).
  void release(std::span<const std::uint8_t> field);

  // Forgets the page new values were being added to (after an undo).
  void resetPlacement() { current_ = 0; }

  static constexpr std::size_t kInlineLimit = 64;
  static constexpr std::size_t kChunk = 4000;

 private:
  std::uint32_t addRow(std::span<const std::uint8_t> bytes);
  PageStore& store_;
  std::function<std::uint32_t()> allocate_;
  std::function<void(std::uint32_t)> releasePage_;
  std::uint32_t current_ = 0;  // LVAL page with room, 0 = none yet
};

}  // namespace jet::write
