#pragma once
// The write engine of one database file: row changes with index upkeep, definitions,
// transactions. Holds the file's write lock (through its PageStore) while open.
//
// Every public change is one statement: it completes or leaves no trace. Outside a
// transaction a statement commits on its own; inside one it becomes part of it.
// begin() inside a transaction opens a nested group (used for a multi-row statement):
// rollback() undoes the group only; a change that fails inside the group undoes the
// whole group, and its commit() then reports that.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "jet/database.h"
#include "jet/write/data_page.h"
#include "jet/write/index_image.h"
#include "jet/write/long_values.h"
#include "jet/write/page_store.h"
#include "jet/write/table_layout.h"
#include "jet/write/usage_map.h"

namespace jet::write {

struct StoredRow {
  RowId id;
  std::vector<Value> values;
};

class Session {
 public:
  // nullptr when the file cannot be written or another process holds its write lock.
  static std::unique_ptr<Session> Open(const std::filesystem::path& file);
  // For reading only (the checker): no lock, changes fail with ReadOnlyError.
  static std::unique_ptr<Session> OpenReadOnly(const std::filesystem::path& file);
  ~Session();

  PageStore& store() { return *store_; }

  void begin();
  void commit();
  void rollback();
  bool inTransaction() const { return depth_ > 0; }
  // Called after every commit or rollback that reached the file (the reader's caches).
  std::function<void()> onFileChanged;

  RowId insert(std::u16string_view table, std::vector<Value> row);
  void update(std::u16string_view table, RowId id, std::vector<Value> row);
  void remove(std::u16string_view table, RowId id);

  void createTable(const NewTable& definition);
  void dropTable(std::u16string_view name);
  void addColumn(std::u16string_view table, const NewColumn& column);
  void dropColumn(std::u16string_view table, std::u16string_view column);
  void createIndex(std::u16string_view table, const NewIndex& index);
  void dropIndex(std::u16string_view table, std::u16string_view index);
  void addRelationship(const NewRelationship& relationship);
  void setPassword(std::u16string_view password);
  void setLastAutoNumber(std::u16string_view table, std::uint32_t last);

  // --- reading through the write side (checker, tests) ---
  struct CatalogRow {
    std::int32_t id = 0, parentId = 0;
    std::u16string name;
    std::int16_t type = 0;
    std::int32_t flags = 0;
    RowId row;
  };
  std::vector<CatalogRow> catalogRows();
  std::vector<std::u16string> tableNames(bool includeSystem);
  const TableLayout& layout(std::u16string_view table);
  std::vector<StoredRow> rows(std::u16string_view table);
  std::optional<std::vector<Value>> row(std::u16string_view table, RowId id);
  // Index entries as stored in the pages of real index `real` (not the in-memory copy).
  IndexImage storedIndex(std::u16string_view table, std::size_t real);
  // The key entry a row has in real index `real` (nullopt when the index skips it).
  std::optional<ByteVec> entryFor(std::u16string_view table, std::size_t real, const std::vector<Value>& row, RowId id);
  const std::set<std::uint32_t>& freePages();
  std::set<std::uint32_t> ownedPages(std::u16string_view table);

  // Writes a new empty database at `file` (which must not exist).
  static void CreateDatabase(const std::filesystem::path& file, std::u16string_view locale);

 private:
  struct Table;
  explicit Session(std::unique_ptr<PageStore> store);

  template <class F>
  auto statement(F&& change, bool definition = false);
  void undoStatement();
  void flushAll();
  void dropCaches();

  // Pages.
  std::uint8_t* modify(std::uint32_t page);
  std::uint32_t allocatePage();
  void freePage(std::uint32_t page);
  UsageMap& globalMap();
  void mapAdd(UsageMap& map, std::uint32_t page);
  void mapRemove(UsageMap& map, std::uint32_t page);

  // Tables.
  Table& table(std::u16string_view name);
  Table& tableAt(std::uint32_t tdefPage, std::u16string_view name);
  std::optional<std::uint32_t> findTablePage(std::u16string_view name);
  // A user or system table's row in MSysObjects, with the place of its stored properties
  // (LvProp) among the row's values; nullopt when there is no such table.
  struct TableEntry {
    StoredRow row;
    std::size_t properties = 0;
  };
  std::optional<TableEntry> tableEntry(std::u16string_view name);
  IndexImage& image(Table& t, std::size_t real);
  std::vector<std::uint32_t> indexPages(Table& t, std::size_t real);
  std::optional<ByteVec> keyOf(const Table& t, std::size_t real, const std::vector<Value>& row) const;
  void checkKeys(Table& t, const std::vector<std::optional<ByteVec>>& keys, std::optional<RowId> self);
  std::vector<Value> prepareRow(Table& t, std::vector<Value> row, const std::vector<Value>* old);
  RowId placeRow(Table& t, const ByteVec& bytes);
  struct Located { std::uint32_t page; int slot; RowSlot bounds; };
  std::optional<Located> locate(Table& t, RowId id);
  void setRowCount(Table& t, std::uint32_t count);

  // Definitions.
  std::uint32_t writeNewTable(const NewTable& definition, bool system);
  void addCatalogRow(std::int32_t id, std::int32_t parentId, std::u16string_view name, std::int16_t type,
                     std::int32_t flags, const ByteVec& properties);
  ByteVec propertiesFor(const NewTable& definition);
  void addColumnProperties(std::u16string_view table, const NewColumn& definition);
  void writeIndexRoot(Table& t, LayoutRealIndex& ri);

  std::unique_ptr<PageStore> store_;
  std::unique_ptr<LongValues> longValues_;
  std::unique_ptr<UsageMap> global_;
  std::map<std::uint32_t, std::shared_ptr<Table>> tables_;  // by definition page
  int depth_ = 0;            // 0 no transaction, 1 transaction, >1 nested groups
  bool groupFailed_ = false;
  bool inStatement_ = false;
  int nested_ = 0;           // statements running (inner ones join the outer)
  // Undo of the running statement (or nested group): page pre-images and inverse
  // actions on in-memory state, newest last.
  std::vector<std::function<void()>> undo_;
  std::unordered_set<std::uint32_t> saved_;
  std::uint32_t pageCountAtMark_ = 0;
};

}  // namespace jet::write
