#pragma once
// Where each on-disk structure keeps its fields, per format version. Access 97 (Jet 3)
// files have 2 KB pages, one-byte counts in rows and names, and text in the file's code
// page; Jet 4 and ACE files share 4 KB pages and UCS-2 text. The owners of the
// structures (data pages, rows, table definitions, index pages, page maps) read every
// offset from here, so a version is a parameter of one owner rather than a copy of it.
#include <cstddef>
#include <cstdint>

namespace jet {

// The format versions, as page 0 names them.
enum class FormatVersion : std::uint8_t {
  Jet3 = 0,    // Access 97
  Jet4 = 1,    // Access 2000-2003
  Ace12 = 2,   // Access 2007
  Ace14 = 3,   // Access 2010
  Ace15 = 4,   // Access 2013
  Ace16 = 5,   // Access 2016
  Ace17 = 6,   // Access 2019
};

namespace format {

struct Layout {
  FormatVersion version = FormatVersion::Jet4;
  std::size_t pageSize = 4096;
  bool textInCodePage = false;        // text in the file's code page, else UCS-2 (compressed or not)

  // Data pages (and long-value pages): header, then the row offset table.
  std::size_t dataRowCount = 12;
  std::size_t dataFirstRow = 14;

  // Rows: the column count, the variable offsets and their count take this many bytes;
  // Jet 3 offsets are one byte, with a jump table naming each 256-byte boundary.
  std::size_t rowCountBytes = 2;

  // Table definitions (offsets in the first page; later pages continue the block).
  std::size_t tdefRowCount = 16;
  std::size_t tdefAutoNumber = 20;
  std::size_t tdefAutoNumberFlag = 24;   // 0: none (Jet 3)
  std::size_t tdefLastComplexKey = 28;   // 0: none (Jet 3); ACE files keep it
  std::size_t tdefTableType = 40;
  std::size_t tdefMaxColumns = 41;
  std::size_t tdefVarColumns = 43;
  std::size_t tdefColumnCount = 45;
  std::size_t tdefLogicalIndexCount = 47;
  std::size_t tdefRealIndexCount = 51;
  std::size_t tdefUsedPages = 55;
  std::size_t tdefFreePages = 59;
  std::size_t tdefBlockEnd = 63;
  std::size_t tdefRealIndexHeaderSize = 12;   // per real index: row count at +4
  // A column's block and its fields.
  std::size_t columnSize = 25;
  std::size_t columnNumber = 5;
  std::size_t columnVarIndex = 7;
  std::size_t columnMisc = 11;       // precision and scale, or the text sort order (Jet 4)
  std::size_t columnSortOrder = 11;  // text sort order
  std::size_t columnMiscExt = 13;    // 0: none (Jet 3); with columnMisc, the complex-column id (ACE)
  std::size_t columnFlags = 15;
  std::size_t columnExtFlags = 16;   // 0: none (Jet 3)
  std::size_t columnUnknown = 17;    // four bytes kept as read; 0: none (Jet 3)
  std::size_t columnFixedOffset = 21;
  std::size_t columnLength = 23;
  // A real index's block: ten (column, order) pairs, its page map, root page, flags.
  std::size_t realIndexSize = 52;
  std::size_t realIndexColumns = 4;
  std::size_t realIndexUsedPages = 34;
  std::size_t realIndexFirstPage = 38;
  std::size_t realIndexFlags = 46;
  // A logical index's block; its fields follow `logicalIndexFields` bytes of its own.
  std::size_t logicalIndexSize = 28;
  std::size_t logicalIndexFields = 4;
  std::size_t nameLengthBytes = 2;    // before each column and index name

  // Index pages.
  std::size_t indexPrevPage = 12;
  std::size_t indexNextPage = 16;
  std::size_t indexTailPage = 20;
  std::size_t indexPrefixLength = 24;       // the length of the prefix the entries share
  std::size_t indexPrefixLengthBytes = 2;
  std::size_t indexEntryMask = 27;
  std::size_t indexEntryMaskSize = 453;
  std::size_t indexFirstEntry() const { return indexEntryMask + indexEntryMaskSize; }

  // Page maps: pages one bitmap page of a reference map covers.
  std::uint32_t pagesPerMapPage() const { return std::uint32_t((pageSize - 4) * 8); }

  bool jet3() const { return version == FormatVersion::Jet3; }
  bool ace() const { return version >= FormatVersion::Ace12; }
};

// The layout of `version` (Jet 4's for every ACE version).
const Layout& LayoutOf(FormatVersion version);

}  // namespace format
}  // namespace jet
