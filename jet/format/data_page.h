#pragma once
// Data pages (type 0x01): the row offset table, deleted and overflow rows. Long-value
// pages share the layout, with "LVAL" where a data page names its table definition.
// The row count and the offset table sit where the file's format puts them (Jet 3 pages
// have a shorter header).
#include <cstdint>
#include <string_view>

#include "jet/byte_io.h"
#include "jet/page_file.h"

namespace jet {

inline constexpr std::uint8_t kDataPageType = 0x01;
inline constexpr std::size_t kDataPageOwnerOffset = 4;   // tdef page, or "LVAL"
inline constexpr std::size_t kDataPageRowCountOffset = 12;   // Jet 4 and ACE
inline constexpr std::size_t kDataPageFirstOffset = 14;
inline constexpr std::uint16_t kRowDeleted = 0x8000;
inline constexpr std::uint16_t kRowOverflow = 0x4000;
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr std::uint32_t kLongValueOwner = 0x4C41564C;  // "LVAL"

struct RowSlot {
  std::uint16_t start = 0;   // first byte of the row
  std::uint16_t end = 0;     // one past the last byte
  bool deleted = false;
  bool overflow = false;     // the row holds a 4-byte pointer to where it lives
};

class DataPage {
 public:
  // Error when the page is not a data page.
  DataPage(PageRef page, PageNumber number, const format::Layout& layout);
  PageNumber number() const { return number_; }
  std::uint32_t owner() const { return U32(*page_, kDataPageOwnerOffset); }
  std::uint16_t rowCount() const { return rowCount_; }
  // Slot `i` with its bounds checked against the page (Error when they are not sane).
  RowSlot slot(std::uint16_t i) const;
  ByteSpan bytes(const RowSlot& s) const {
    return ByteSpan(*page_).subspan(s.start, static_cast<std::size_t>(s.end - s.start));
  }
  const PageRef& page() const { return page_; }

  static bool IsDataPage(const PageBuffer& page) { return page[0] == kDataPageType; }

 private:
  PageRef page_;
  PageNumber number_;
  std::size_t firstRow_;
  std::uint16_t rowCount_;
};

// Whether page `n`, listed in the page map of the table whose definition is on
// `tableDefPage`, holds rows of that table (false for its long-value pages). Error
// when it is no data page or another table's: rows would be lost without a word.
bool HoldsRowsOf(ByteSpan page, PageNumber n, PageNumber tableDefPage, std::u16string_view tableName);

// The bytes of the row `pointer` refers to on a long-value page ("LVAL").
ByteSpan LongValueRow(const PageFile& file, RowPointer pointer, PageRef& holder);

}  // namespace jet
