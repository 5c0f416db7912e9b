#pragma once
// Rows on a data page (Jet 4): a 14-byte header, the row offset table, and rows packed
// from the end of the page downwards; row i ends where row i-1 starts.
#include <cstdint>
#include <optional>
#include <span>

#include "jet/write/bytes.h"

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

constexpr std::size_t kDataPageHeader = 14;
constexpr int kMaxRowsPerPage = 255;
constexpr std::size_t kMaxRowSize = 4060;

struct RowSlot {
  std::uint16_t start = 0, end = 0;
  std::uint16_t flags = 0;
  bool deleted() const { return flags == row_flags::kDeleted; }
  bool pointer() const { return flags == row_flags::kPointer; }
  bool movedHere() const { return flags == row_flags::kMovedHere; }
};

inline int RowCount(const std::uint8_t* page) { return Get16(page + 12); }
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
