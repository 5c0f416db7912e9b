#pragma once
// A table definition exactly as stored in its definition pages (Jet 4), read and
// written by the write side: every field the writer must keep, including the usage
// map pointers and the real indexes behind the logical ones.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jet/value.h"
#include "jet/write/bytes.h"

namespace jet::write {

class PageStore;

namespace column_flags {
constexpr std::uint8_t kFixed = 0x01;
constexpr std::uint8_t kUpdatable = 0x02;
constexpr std::uint8_t kAutoLong = 0x04;
constexpr std::uint8_t kAutoGuid = 0x40;
constexpr std::uint8_t kHyperlink = 0x80;
constexpr std::uint8_t kExtCompressedUnicode = 0x01;
constexpr std::uint8_t kExtCalculated = 0xC0;  // ACE: the value is the result of an expression
}  // namespace column_flags

namespace index_flags {
constexpr std::uint8_t kUnique = 0x01;
constexpr std::uint8_t kIgnoreNulls = 0x02;
constexpr std::uint8_t kRequired = 0x08;
constexpr std::uint8_t kAlways = 0x80;
}  // namespace index_flags

constexpr std::uint16_t kGeneralSortOrder = 0x0409;
constexpr std::uint32_t kTableMagic = 0x0659;   // the constant that heads column and index blocks
constexpr std::uint32_t kIndexMagic = 0x0783;   // heads each real index block

struct LayoutColumn {
  ColumnType type = ColumnType::Text;
  std::uint16_t number = 0;
  std::uint16_t varIndex = 0;
  std::uint16_t fixedOffset = 0;
  std::uint16_t length = 0;
  std::uint16_t misc = kGeneralSortOrder;  // sort order, or precision | scale << 8
  std::uint16_t miscExt = 0;
  std::uint8_t flags = column_flags::kUpdatable;
  std::uint8_t extFlags = 0;
  std::uint32_t unknown = 0;  // four bytes after the flags, kept as read
  std::u16string name;
  // Not stored here: the type a calculated column's ResultType property names, when it
  // is not the definition's type (its results are stored in that type).
  std::optional<ColumnType> resultType;

  bool fixed() const { return flags & column_flags::kFixed; }
  bool calculated() const { return (extFlags & column_flags::kExtCalculated) == column_flags::kExtCalculated; }
  // The column as its values are typed: a calculated column by its result type.
  ColumnType valueType() const { return resultType.value_or(type); }
  LayoutColumn asValued() const {
    LayoutColumn c = *this;
    c.type = valueType();
    c.resultType.reset();
    return c;
  }
  bool longValue() const { return type == ColumnType::Memo || type == ColumnType::OLE; }
  bool textual() const { return type == ColumnType::Text || type == ColumnType::Memo; }
};

struct LayoutIndexColumn {
  std::uint16_t number = 0;
  bool ascending = true;
};

struct LayoutRealIndex {
  std::vector<LayoutIndexColumn> columns;  // at most 10
  std::uint32_t usageMap = 0;              // row pointer of the index's page map
  std::uint32_t firstPage = 0;             // root page
  std::uint8_t flags = index_flags::kAlways;
  std::uint32_t rowCount = 0;              // kept equal to the table's row count
  bool unique() const { return flags & index_flags::kUnique; }
  bool ignoreNulls() const { return flags & index_flags::kIgnoreNulls; }
};

struct LayoutLogicalIndex {
  std::uint32_t number = 0;
  std::uint32_t realNumber = 0;
  std::uint8_t relTableType = 0;
  std::int32_t relIndex = -1;
  std::uint32_t relTablePage = 0;
  std::uint8_t cascadeUpdates = 0, cascadeDeletes = 0;
  std::uint8_t type = 0;  // 1 primary key, 2 foreign key
  std::u16string name;
};

struct TableLayout {
  std::uint32_t page = 0;                  // first definition page
  std::vector<std::uint32_t> pages;        // all definition pages, in order
  std::uint32_t rowCount = 0;
  std::uint32_t nextAutoNumber = 1;
  std::uint8_t autoNumberFlag = 1;
  std::uint32_t lastComplexKey = 0;        // ACE: the last key given to a row's complex columns
  std::uint8_t tableType = 0x4E;           // 0x4E user, 0x53 system
  std::uint16_t maxColumns = 0;            // column numbers ever used
  std::vector<LayoutColumn> columns;       // in column-number order
  std::vector<LayoutRealIndex> realIndexes;
  std::vector<LayoutLogicalIndex> logicalIndexes;
  std::uint32_t usedPages = 0;             // row pointer of the owned-pages map
  std::uint32_t freePages = 0;             // row pointer of the pages-with-space map
  ByteVec trailer;                         // column usage map entries, kept as read

  int fixedSize() const;                   // bytes of the fixed part of a row
  int varColumnCount() const;
  const LayoutColumn* columnByNumber(std::uint16_t number) const;
  const LayoutColumn* columnByName(std::u16string_view name) const;

  // The definition bytes (page header excluded for continuation pages).
  ByteVec serialize() const;
};

// Reads a definition from its pages. Error when damaged.
TableLayout ReadTableLayout(PageStore& store, std::uint32_t page);
// Writes a definition over its pages, adding or freeing continuation pages as needed.
// New pages come from `allocate`; pages no longer needed are returned in `freed`.
void WriteTableLayout(PageStore& store, TableLayout& layout,
                      const std::function<std::uint32_t()>& allocate,
                      std::vector<std::uint32_t>& freed);

// Names compare the way Jet compares object names: ignoring case.
bool SameName(std::u16string_view a, std::u16string_view b);

}  // namespace jet::write
