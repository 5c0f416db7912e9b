#pragma once
// Data pages (type 0x01): a header, the row offset table, and rows packed from the end
// of the page downwards (row i ends where row i-1 starts); deleted and overflow rows.
// Long-value pages share the layout, with "LVAL" where a data page names its table
// definition. The row count and the offset table sit where the file's format puts them
// (Jet 3 pages have a shorter header). One owner for both sides: the reader's view
// (DataPage) and the writer's edits (jet::write below) decode slots the same way.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "jet/byte_io.h"
#include "jet/page_file.h"
#include "jet/write/bytes.h"

namespace jet {

inline constexpr std::uint8_t kDataPageType = 0x01;
inline constexpr std::size_t kDataPageOwnerOffset = 4;   // tdef page, or "LVAL"
inline constexpr std::size_t kDataPageRowCountOffset = 12;   // Jet 4 and ACE
inline constexpr std::size_t kDataPageFirstOffset = 14;
inline constexpr std::uint16_t kRowDeleted = 0x8000;
inline constexpr std::uint16_t kRowOverflow = 0x4000;
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr std::uint32_t kLongValueOwner = 0x4C41564C;  // "LVAL"

// Slot `i` of a page holding `rowCount` rows as stored: offsets and flag bits, unchecked.
struct StoredSlot {
  std::uint16_t start = 0, end = 0;
  std::uint16_t flags = 0;   // the bits above the offset
};
inline StoredSlot ReadStoredSlot(const std::uint8_t* page, std::size_t i, std::size_t pageSize, const format::Layout& layout) {
  const std::uint8_t* table = page + layout.dataFirstRow;
  const std::uint16_t raw = static_cast<std::uint16_t>(table[2 * i] | table[2 * i + 1] << 8);
  StoredSlot s;
  s.flags = raw & ~kRowOffsetMask;
  s.start = raw & kRowOffsetMask;
  s.end = i == 0 ? static_cast<std::uint16_t>(pageSize)
                 : static_cast<std::uint16_t>((table[2 * i - 2] | table[2 * i - 1] << 8) & kRowOffsetMask);
  return s;
}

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
  const format::Layout* layout_;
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

namespace jet::write {

// Slot flags as Access writes them: a deleted row has both bits; a row that moved keeps
// a 4-byte pointer to its new place (0x4000) and the moved row is skipped by scans
// (0x8000) since it is reached through the pointer.
namespace row_flags {
constexpr std::uint16_t kDeleted = 0xC000;
constexpr std::uint16_t kPointer = 0x4000;
constexpr std::uint16_t kMovedHere = 0x8000;
constexpr std::uint16_t kOffsetMask = 0x1FFF;
}  // namespace row_flags

// The writer writes Jet 4 pages.
constexpr std::size_t kDataPageHeader = kDataPageFirstOffset;
constexpr int kMaxRowsPerPage = 255;
constexpr std::size_t kMaxRowSize = 4060;

struct RowSlot {
  std::uint16_t start = 0, end = 0;
  std::uint16_t flags = 0;
  bool deleted() const { return flags == row_flags::kDeleted; }
  bool pointer() const { return flags == row_flags::kPointer; }
  bool movedHere() const { return flags == row_flags::kMovedHere; }
};

inline int RowCount(const std::uint8_t* page) { return Get16(page + kDataPageRowCountOffset); }
inline int FreeSpace(const std::uint8_t* page) { return Get16(page + 2); }
// Bounds of row `row`; nullopt when the slot does not exist or is damaged.
std::optional<RowSlot> Slot(const std::uint8_t* page, int row);

// Fresh data page owned by the table whose definition is on `tdefPage` (or LVAL pages
// when `lval`).
void InitDataPage(std::uint8_t* page, std::uint32_t tdefPage, bool lval = false);
// Room for a new row of `size` bytes (its slot included)?
bool HasRoom(const std::uint8_t* page, std::size_t size);
// Adds a row and returns its slot number.
int AddRow(std::uint8_t* page, std::span<const std::uint8_t> row, std::uint16_t flags = 0);
// Replaces the bytes of row `row` (shifting the rows after it); false when the page
// has no room for the growth.
bool ReplaceRow(std::uint8_t* page, int row, std::span<const std::uint8_t> bytes, std::uint16_t flags);
void SetRowFlags(std::uint8_t* page, int row, std::uint16_t flags);

}  // namespace jet::write
