#pragma once
// What the storage engine knows of a database's schema: catalog entries, table
// definitions with columns and indexes, relationships and stored properties.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/value.h"

namespace jet {

enum class ObjectKind {
  UserTable,       // type 1, not a system object
  SystemTable,     // type 1 with the system flag (MSys*)
  LinkedTable,     // type 6: linked Access/ISAM table
  LinkedOdbcTable, // type 4: ODBC pass-through link
  Query,           // type 5: saved query
  Other,           // containers, relationships, forms, ...
};

// A stored property value (from LvProp blobs): text, integer, boolean or bytes.
using PropertyValue = Value;
using Properties = std::map<std::u16string, PropertyValue>;

struct CatalogEntry {
  std::u16string name;
  ObjectKind kind = ObjectKind::Other;
  std::int32_t id = 0;          // MSysObjects.Id (low 24 bits: page of the table definition)
  std::int32_t flags = 0;       // MSysObjects.Flags
  std::int16_t rawType = 0;     // MSysObjects.Type
  std::u16string database;      // linked tables: MSysObjects.Database
  std::u16string foreignName;   // linked tables: MSysObjects.ForeignName
  std::uint32_t tableDefPage() const { return static_cast<std::uint32_t>(id) & 0x00FFFFFFu; }
};

// What the hidden table behind a Complex column holds.
enum class ComplexKind { Unknown, Attachment, MultiValue, VersionHistory };

struct ColumnDef {
  std::u16string name;
  ColumnType type = ColumnType::Text;
  std::uint8_t storedType = 0;      // type code as stored (0x0D/0x11 of system tables read as OLE/Binary)
  std::uint16_t columnNumber = 0;   // col_num: stable id, used by indexes
  std::uint16_t varIndex = 0;       // offset_V: slot among variable-length columns
  std::uint16_t fixedOffset = 0;    // offset_F: byte offset in the fixed part
  std::uint16_t length = 0;         // defined size in bytes (Text: 2 per character)
  std::uint8_t precision = 0;       // Numeric
  std::uint8_t scale = 0;           // Numeric
  bool fixedLength = false;
  bool nullable = true;             // false when "Required" (flag 0x02 clear is NOT it; see reader)
  bool autoNumber = false;          // Long autonumber
  bool autoGuid = false;            // Replication ID autonumber
  bool compressedUnicode = false;   // Text/Memo "Unicode compression"
  bool hyperlink = false;
  // ACE: a calculated column; the row holds its last result wrapped in a small header,
  // `type` is the result type.
  bool calculated = false;
  std::int32_t complexId = 0;       // Complex: the key of its MSysComplexColumns row
  ComplexKind complexKind = ComplexKind::Unknown;  // Complex: set when the catalog is read
  std::uint16_t collation = 0;      // sort order of text columns (General = 0x0409)
  Properties properties;            // DefaultValue, Description, Required, AllowZeroLength, ...
  std::uint8_t textUnit = 2;        // bytes per stored character: 2 (UCS-2), 1 in Access 97 files
  // Text columns hold `length / textUnit` characters.
  int textChars() const { return length / textUnit; }
};

struct IndexColumn {
  std::uint16_t columnNumber = 0;
  bool ascending = true;
};

struct IndexDef {
  std::u16string name;
  int logicalNumber = 0;            // index_num
  int realNumber = 0;               // index_num2: the real index holding the entries
  std::vector<IndexColumn> columns;
  bool primaryKey = false;
  bool unique = false;
  bool ignoreNulls = false;
  bool required = false;            // "disallow null"
  bool foreignKey = false;          // index_type 2: kept for a relationship
  std::uint32_t firstPage = 0;      // root page of the real index
  // Relationship side of a foreign-key index (index_type 2).
  std::uint8_t relatedTableType = 0;
  std::int32_t relatedIndex = -1;   // logical index number in the other table, -1 none
  std::uint32_t relatedTablePage = 0;
  bool cascadeUpdates = false;
  bool cascadeDeletes = false;
};

// A real (physical) index: the entries several logical indexes may share.
struct RealIndexDef {
  std::vector<IndexColumn> columns;
  std::uint32_t usedPagesMap = 0;   // row pointer (page << 8 | row) of its usage map
  std::uint32_t firstPage = 0;      // root page
  std::uint8_t flags = 0;           // 0x01 unique, 0x02 ignore nulls, 0x08 required
  std::uint32_t rowCount = 0;       // num_idx_rows of the definition header
};

// Usage maps of a long-value (Memo/OLE) column.
struct LongValueColumnMaps {
  std::uint16_t columnNumber = 0;
  std::uint32_t usedPagesMap = 0;
  std::uint32_t freePagesMap = 0;
};

struct Relationship {
  std::u16string name;
  std::u16string table;             // the referencing (foreign) table
  std::u16string referencedTable;   // the primary table
  std::vector<std::pair<std::u16string, std::u16string>> columns;  // (column, referenced)
  std::int32_t flags = 0;           // MSysRelationships.grbit

  static constexpr std::int32_t kNotEnforced = 0x00000002;
  static constexpr std::int32_t kCascadeUpdates = 0x00000100;
  static constexpr std::int32_t kCascadeDeletes = 0x00001000;
  static constexpr std::int32_t kCascadeNull = 0x00002000;  // deleting a parent empties the children's columns
  bool enforced() const { return !(flags & kNotEnforced); }
  bool cascadeUpdates() const { return flags & kCascadeUpdates; }
  bool cascadeDeletes() const { return flags & kCascadeDeletes; }
  bool cascadeNull() const { return flags & kCascadeNull; }
};

struct TableDef {
  std::u16string name;
  std::uint32_t page = 0;           // first page of the definition
  ObjectKind kind = ObjectKind::UserTable;
  std::vector<ColumnDef> columns;   // in column-number order, deleted columns left out
  bool hasComplexColumns() const;
  std::vector<IndexDef> indexes;    // logical indexes
  std::uint32_t rowCount = 0;
  std::uint32_t nextAutoNumber = 1;
  Properties properties;            // table-level stored properties

  // Physical layout (kept for the row reader and the write path).
  std::uint8_t tableType = 0x4E;    // 0x4E user, 0x53 system
  std::uint16_t maxColumns = 0;     // max_cols: columns a row may have, deleted included
  std::uint16_t varColumnCount = 0; // num_var_cols
  std::uint32_t usedPagesMap = 0;   // row pointer (page << 8 | row) of the owned-pages map
  std::uint32_t freePagesMap = 0;   // row pointer of the free-space pages map
  std::vector<RealIndexDef> realIndexes;
  std::vector<LongValueColumnMaps> longValueMaps;
  std::vector<std::uint32_t> definitionPages;  // every page of the definition, in order

  const ColumnDef* column(std::u16string_view name) const;  // case-insensitive
  int columnIndex(std::u16string_view name) const;           // -1 when unknown
  int columnIndexByNumber(std::uint16_t columnNumber) const;
  // Whether a key of `index` holds a text (Text or Memo column).
  bool ordersText(const IndexDef& index) const;
  // Whether a key of `index` holds a kind whose key form the engine does not make: the
  // hidden key of a Complex column (not the values it reads as), Date/Time Extended, a
  // kind only Access knows (read as its bytes).
  bool ordersUnencodedKeys(const IndexDef& index) const;
};

}  // namespace jet
