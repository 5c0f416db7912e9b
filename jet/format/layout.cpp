/*
 * Builds the layout tables at compile time and hands out references to them. Layout's member
 * defaults are the Jet 4 offsets, so the Jet 4 and ACE tables differ in `version` alone and Jet 3
 * overrides what it keeps elsewhere. The tables have static storage, so a pointer or reference
 * from LayoutOf stays valid for the whole run.
 */
#include "jet/format/layout.h"

#include <iterator>

namespace jet::format {

namespace {

constexpr Layout Jet4Layout(FormatVersion version) {
  Layout l;
  l.version = version;
  return l;
}

constexpr Layout Jet3Layout() {
  Layout l;
  l.version = FormatVersion::Jet3;
  l.pageSize = 2048;
  l.textInCodePage = true;
  l.dataRowCount = 8;
  l.dataFirstRow = 10;
  l.rowCountBytes = 1;
  l.tdefRowCount = 12;
  l.tdefAutoNumber = 16;
  l.tdefAutoNumberFlag = 0;
  l.tdefLastComplexKey = 0;
  l.tdefTableType = 20;
  l.tdefMaxColumns = 21;
  l.tdefVarColumns = 23;
  l.tdefColumnCount = 25;
  l.tdefLogicalIndexCount = 27;
  l.tdefRealIndexCount = 31;
  l.tdefUsedPages = 35;
  l.tdefFreePages = 39;
  l.tdefBlockEnd = 43;
  l.tdefRealIndexHeaderSize = 8;
  l.columnSize = 18;
  l.columnNumber = 1;
  l.columnVarIndex = 3;
  l.columnMisc = 11;
  l.columnSortOrder = 9;
  l.columnFlags = 13;
  l.columnMiscExt = 0;
  l.columnExtFlags = 0;
  l.columnUnknown = 0;
  l.columnFixedOffset = 14;
  l.columnLength = 16;
  l.realIndexSize = 39;
  l.realIndexColumns = 0;
  l.realIndexUsedPages = 30;
  l.realIndexFirstPage = 34;
  l.realIndexFlags = 38;
  l.logicalIndexSize = 20;
  l.logicalIndexFields = 0;
  l.nameLengthBytes = 1;
  l.indexPrevPage = 8;
  l.indexNextPage = 12;
  l.indexTailPage = 16;
  l.indexPrefixLength = 20;
  l.indexPrefixLengthBytes = 1;
  // Entries start at 22 + 226 = 248, leaving 1800 bytes of the 2048; the mask's 226 * 8 = 1808
  // bits cover every end offset up to 1800.
  l.indexEntryMask = 22;
  l.indexEntryMaskSize = 226;
  return l;
}

constexpr Layout kJet3 = Jet3Layout();
constexpr Layout kLayouts[] = {Jet4Layout(FormatVersion::Jet4), Jet4Layout(FormatVersion::Ace12),
                               Jet4Layout(FormatVersion::Ace14), Jet4Layout(FormatVersion::Ace15),
                               Jet4Layout(FormatVersion::Ace16), Jet4Layout(FormatVersion::Ace17)};

}  // namespace

const Layout& LayoutOf(FormatVersion version) {
  if (version == FormatVersion::Jet3) return kJet3;
  // kLayouts starts at Jet4 = 1, so Ace12 = 2 is at index 1; a value past Ace17 gets Jet 4's
  // layout.
  const auto k = static_cast<std::size_t>(version) - 1;
  return k < std::size(kLayouts) ? kLayouts[k] : kLayouts[0];
}

}  // namespace jet::format
