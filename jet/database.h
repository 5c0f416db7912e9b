#pragma once
// The storage engine facade: one open Jet 4 database file. Reading (catalog, table
// definitions, rows, index seeks) and writing (rows with index upkeep, definitions,
// new databases) go through this class; SQL runs above it (jet/sql/).
//
// Threading: one Database is used from one thread at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/error.h"
#include "jet/schema.h"
#include "jet/value.h"

namespace jet {

// Where a row lives: data page and row slot on it.
struct RowId {
  std::uint32_t page = 0;
  std::uint16_t slot = 0;
  friend bool operator==(const RowId&, const RowId&) = default;
  friend auto operator<=>(const RowId&, const RowId&) = default;
};

// Walks the rows of one table in storage order (pages from the usage map, slots on a
// page in order), following overflow rows and skipping deleted ones.
class TableCursor {
 public:
  virtual ~TableCursor() = default;
  // Moves to the next row; false at the end.
  virtual bool next() = 0;
  virtual RowId rowId() const = 0;
  // The current row, one value per TableDef::columns entry. Memo and OLE values are
  // read in full.
  virtual const std::vector<Value>& row() const = 0;
  // One value of the current row (index into TableDef::columns); a cursor may decode it
  // alone, so a walk that needs a few columns never reads the others' long values.
  virtual const Value& column(std::size_t k) const { return row().at(k); }
};

// Rows of one index in key order between two bounds (either may be absent).
struct IndexRange {
  std::vector<Value> lower;        // key prefix; empty = from the start
  bool lowerInclusive = true;
  std::vector<Value> upper;        // key prefix; empty = to the end
  bool upperInclusive = true;
};

struct NewColumn {
  std::u16string name;
  ColumnType type = ColumnType::Text;
  int textChars = 255;             // Text: characters (1..255)
  std::uint8_t precision = 18, scale = 0;  // Numeric
  bool required = false;
  bool autoNumber = false;         // Long (COUNTER) or GUID
  std::optional<std::u16string> defaultValue;  // Jet expression text, stored as property
  bool allowZeroLength = true;
};

struct NewIndex {
  std::u16string name;
  std::vector<std::pair<std::u16string, bool>> columns;  // (column, ascending)
  bool primaryKey = false;
  bool unique = false;
  bool ignoreNulls = false;
  bool required = false;
};

struct NewTable {
  std::u16string name;
  std::vector<NewColumn> columns;
  std::vector<NewIndex> indexes;
};

struct NewRelationship {
  std::u16string name;
  std::u16string table, referencedTable;
  std::vector<std::pair<std::u16string, std::u16string>> columns;
};

class Database {
 public:
  struct OpenOptions {
    bool readOnly = false;
    std::u16string password;       // database password; empty = none
  };

  // Opens an existing file. Throws FormatError (not Jet 4: names the version),
  // PasswordError, or Error (cannot open, damaged). A file that cannot be written,
  // or is held for writing by another process, opens read-only.
  static std::unique_ptr<Database> Open(const std::filesystem::path& file,
                                        const OpenOptions& options);

  // Writes a new, empty Jet 4 database (General sort order, the code page of `locale`,
  // e.g. ";LANGID=0x0409;CP=1252;COUNTRY=0"). Fails when the file exists or cannot be
  // written; leaves no partial file.
  static void Create(const std::filesystem::path& file, std::u16string_view locale = u"");

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const;
  bool readOnly() const;
  // Why a writable open is read-only when the file's format is the reason (an ACE file),
  // else empty.
  const std::string& readOnlyReason() const;
  std::uint16_t codePage() const;
  std::uint32_t sortOrder() const;
  // Whether text index keys of this file are in the sort order the engine encodes;
  // when not, text indexes are read by scans and their changes refused.
  bool encodesTextKeys() const;
  std::string sortOrderName() const;

  // MSysObjects in catalog order (Id order), every kind.
  const std::vector<CatalogEntry>& catalog() const;
  // Table definition by name (case-insensitive, user or system table). Throws Error
  // naming the table when there is none.
  std::shared_ptr<const TableDef> table(std::u16string_view name) const;
  bool hasTable(std::u16string_view name) const;
  std::vector<Relationship> relationships() const;
  // SQL text of a saved query (rebuilt from MSysQueries); Error when unknown.
  std::u16string querySql(std::u16string_view name) const;

  std::unique_ptr<TableCursor> scan(const TableDef& table) const;
  // Reads one row by id (used after an index seek); nullopt when deleted.
  std::optional<std::vector<Value>> readRow(const TableDef& table, RowId id) const;
  // Row ids of `index` in key order within `range`.
  std::vector<RowId> seek(const TableDef& table, const IndexDef& index,
                          const IndexRange& range) const;

  // --- writing: every call is atomic on its own unless inside a transaction ---
  // A transaction groups changes; rollback (or destruction without commit) leaves
  // the file as it was before begin. Pages reach the file through a rollback journal.
  void begin();
  void commit();
  void rollback();
  bool inTransaction() const;

  // Values in TableDef::columns order; autonumber columns given as null get the next
  // number. Returns the new row's id. ConstraintError on key/required violations.
  RowId insert(const std::u16string& table, std::vector<Value> row);
  void update(const std::u16string& table, RowId id, std::vector<Value> row);
  void remove(const std::u16string& table, RowId id);

  void createTable(const NewTable& definition);
  void dropTable(std::u16string_view name);
  void addColumn(std::u16string_view table, const NewColumn& column);
  void dropColumn(std::u16string_view table, std::u16string_view column);
  void createIndex(std::u16string_view table, const NewIndex& index);
  void dropIndex(std::u16string_view table, std::u16string_view index);
  void addRelationship(const NewRelationship& relationship);

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  explicit Database(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace jet
