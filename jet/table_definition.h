#pragma once
// TDEF pages: a table's columns, indexes and usage maps, also when the definition spans
// several pages. Field offsets follow the file's format (jet/format/layout.h).
#include <optional>
#include <string>

#include "jet/header.h"
#include "jet/page_file.h"
#include "jet/schema.h"

namespace jet {

// Offsets in the Jet 4 definition (the first page; later pages continue the block);
// every version's are in format::Layout.
inline constexpr std::size_t kTdefNextPageOffset = 4;
inline constexpr std::size_t kTdefContinuationHeader = 8;
inline constexpr std::size_t kTdefRowCountOffset = 16;
inline constexpr std::size_t kTdefAutoNumberOffset = 20;
inline constexpr std::size_t kTdefTableTypeOffset = 40;
inline constexpr std::size_t kTdefMaxColumnsOffset = 41;
inline constexpr std::size_t kTdefVarColumnsOffset = 43;
inline constexpr std::size_t kTdefColumnCountOffset = 45;
inline constexpr std::size_t kTdefLogicalIndexCountOffset = 47;
inline constexpr std::size_t kTdefRealIndexCountOffset = 51;
inline constexpr std::size_t kTdefUsedPagesOffset = 55;
inline constexpr std::size_t kTdefFreePagesOffset = 59;
inline constexpr std::size_t kTdefBlockEnd = 63;
inline constexpr std::size_t kTdefRealIndexHeaderSize = 12;
inline constexpr std::size_t kTdefColumnSize = 25;
inline constexpr std::size_t kTdefRealIndexSize = 52;
inline constexpr std::size_t kTdefLogicalIndexSize = 28;

// Column flags.
inline constexpr std::uint8_t kColumnFixedLength = 0x01;
inline constexpr std::uint8_t kColumnNullable = 0x02;
inline constexpr std::uint8_t kColumnAutoLong = 0x04;
inline constexpr std::uint8_t kColumnAutoGuid = 0x40;
inline constexpr std::uint8_t kColumnHyperlink = 0x80;
inline constexpr std::uint8_t kColumnExtCompressedUnicode = 0x01;
inline constexpr std::uint8_t kColumnExtCalculated = 0xC0;  // ACE
// Real index flags.
inline constexpr std::uint8_t kIndexUnique = 0x01;
inline constexpr std::uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr std::uint8_t kIndexRequired = 0x08;

// The definition bytes: the first page whole, the data part of each following page
// appended. Error when a page is not a definition page or the chain loops.
std::vector<std::uint8_t> ReadDefinitionBytes(const PageFile& file, PageNumber first,
                                              std::vector<std::uint32_t>* pages = nullptr);

// Parses the definition at `page` in the file's format. Properties are left empty (the
// catalog adds them).
TableDef ReadTableDefinition(const PageFile& file, PageNumber page, std::u16string name);

// Bytes a fixed-length column of this type takes in the fixed part of a row (0 for
// variable-length types).
std::size_t FixedSize(ColumnType type, std::uint16_t definedLength);
bool IsKnownColumnType(std::uint8_t code, FormatVersion version = FormatVersion::Jet4);
// The type a stored column code is read as; Error for codes the format does not use.
// ACE files hold kinds no reader knows (Access keeps them for its own features): those
// read as their bytes.
ColumnType ReadableColumnType(std::uint8_t code, FormatVersion version = FormatVersion::Jet4);
// A calculated column keeps its result in the type its ResultType property names (a
// column type code), which may differ from the type of the column's definition;
// nullopt when the properties name none the engine reads.
std::optional<ColumnType> CalculatedResultType(const Properties& properties);

}  // namespace jet
