// The read side of jet::Database (the write side lives in database_write.cpp).
#include "jet/database.h"

#include "jet/complex_columns.h"
#include "jet/database_impl.h"
#include "jet/general_sort_order.h"
#include "jet/index_reader.h"
#include "jet/properties.h"
#include "jet/query_text.h"
#include "jet/row_reader.h"
#include "jet/table_cursor.h"
#include "jet/table_definition.h"
#include "jet/text_codec.h"
#include "jet/write/page_store.h"

namespace jet {

namespace {

// A cursor whose every step is a read transaction (cheap inside a caller's own).
class TransactedCursor : public TableCursor {
 public:
  TransactedCursor(Database::Impl& impl, std::unique_ptr<TableCursor> inner)
      : impl_(impl), inner_(std::move(inner)) {}
  bool next() override {
    Database::Impl::ReadScope read(impl_);
    return inner_->next();
  }
  RowId rowId() const override { return inner_->rowId(); }
  const std::vector<Value>& row() const override {
    Database::Impl::ReadScope read(impl_);
    return inner_->row();
  }
  const Value& column(std::size_t k) const override {
    Database::Impl::ReadScope read(impl_);
    return inner_->column(k);
  }

 private:
  Database::Impl& impl_;
  std::unique_ptr<TableCursor> inner_;
};

// A calculated column is typed by its result.
void TypeByResult(ColumnDef& c) {
  const auto result = CalculatedResultType(c.properties);
  if (!result) return;
  c.type = *result;
  if (c.type == ColumnType::Numeric) c.precision = 28;
}

}  // namespace

const CatalogEntry* Database::Impl::findTable(std::u16string_view name) const {
  const std::u16string key = FoldName(name);
  for (const auto& e : catalog.entries)
    if ((e.kind == ObjectKind::UserTable || e.kind == ObjectKind::SystemTable) && FoldName(e.name) == key)
      return &e;
  return nullptr;
}

std::shared_ptr<const TableDef> Database::Impl::loadTable(const CatalogEntry& entry) const {
  const std::u16string key = FoldName(entry.name);
  if (auto it = tables.find(key); it != tables.end()) return it->second;
  std::shared_ptr<TableDef> def;
  PropertyBlob props;
  try {
    def = std::make_shared<TableDef>(ReadTableDefinition(*file, entry.tableDefPage(), entry.name, header.format()));
    if (auto it = catalog.properties.find(entry.id); it != catalog.properties.end())
      props = ParseProperties(it->second);
  } catch (const Error& e) {
    ThrowDamagedObject("table \"" + ToUtf8(entry.name) + "\"", e);
  }
  def->kind = entry.kind;
  def->properties = std::move(props.object);
  for (auto& c : def->columns) {
    if (auto p = props.byName.find(FoldName(c.name)); p != props.byName.end()) c.properties = p->second;
    if (auto r = c.properties.find(u"Required"); r != c.properties.end())
      if (const bool* b = std::get_if<bool>(&r->second)) c.nullable = !*b;
    if (c.calculated) TypeByResult(c);
  }
  if (complexColumns && def->hasComplexColumns()) complexColumns->describe(*def);
  tables.emplace(key, def);
  return def;
}

void Database::Impl::reloadCatalog() {
  tables.clear();
  catalog = ReadCatalog(*file);
}

void Database::Impl::forgetTable(std::u16string_view name) { tables.erase(FoldName(name)); }

void Database::Impl::beginRead() {
  lock->lockShared();
  if (readDepth++ > 0) return;
  try {
    write::PageStore::RecoverIfHot(*lock);
    const FileStamp now = lock->stamp();
    if (now != seenStamp) {
      if (opened) changedElsewhere();
      else file->refresh();
      seenStamp = now;
    }
  } catch (...) {
    --readDepth;
    lock->unlockShared();
    throw;
  }
}

void Database::Impl::endRead() {
  --readDepth;
  lock->unlockShared();
}

void Database::Impl::changedElsewhere() {
  file->refresh();
  tables.clear();
  retiredCatalogs.push_back(std::move(catalog));
  catalog = ReadCatalog(*file);
  ++generation;
}

ReadTransaction::ReadTransaction(const Database& database) : impl_(database.impl()) { impl_.beginRead(); }
ReadTransaction::~ReadTransaction() { impl_.endRead(); }

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::~Database() {
  impl_->evaluate = nullptr;  // may hold an engine over this database: it goes first
}

std::unique_ptr<Database> Database::Open(const std::filesystem::path& file, const OpenOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->path = file;
  impl->file = PageFile::Open(file, options.readOnly);
  impl->lock = std::make_shared<FileLock>(file, options.busyTimeout);
  impl->attachWriter(options.readOnly);
  {
    Impl::ReadScope read(*impl);
    impl->header = ReadHeader(*impl->file);
    CheckPassword(impl->header, options.password);
    impl->file->setPageKey(impl->header.databaseKey);
    impl->catalog = ReadCatalog(*impl->file);
    if (impl->header.ace()) impl->complexColumns = std::make_shared<ComplexColumns>(*impl);
    impl->opened = true;
  }
  return std::unique_ptr<Database>(new Database(std::move(impl)));
}

const std::filesystem::path& Database::path() const { return impl_->path; }
bool Database::readOnly() const { return impl_->file->readOnly() || !impl_->writer; }
std::uint64_t Database::generation() const { return impl_->generation; }
bool Database::reading() const { return impl_->readDepth > 0; }
const std::string& Database::readOnlyReason() const { return impl_->readOnlyReason; }
std::uint16_t Database::codePage() const { return impl_->header.codePage; }
std::uint32_t Database::sortOrder() const { return impl_->header.sortOrder; }
bool Database::hasPassword() const { return !impl_->header.password.empty(); }

namespace {
general_sort_order::SortOrderId SortOrderOf(const Header& h) {
  return {static_cast<std::uint16_t>(h.sortOrder), h.sortOrderVersion};
}
}  // namespace

std::optional<general_sort_order::Edition> Database::textKeyEdition() const {
  return general_sort_order::EditionOf(SortOrderOf(impl_->header));
}
bool Database::encodesTextKeys() const { return textKeyEdition() == general_sort_order::Edition::Access2000; }
std::string Database::sortOrderName() const { return general_sort_order::SortOrderName(SortOrderOf(impl_->header)); }
const std::vector<CatalogEntry>& Database::catalog() const {
  Impl::ReadScope read(*impl_);
  return impl_->catalog.entries;
}

std::shared_ptr<const TableDef> Database::table(std::u16string_view name) const {
  Impl::ReadScope read(*impl_);
  const CatalogEntry* e = impl_->findTable(name);
  if (!e) throw Error("no table named \"" + ToUtf8(name) + "\" in the database");
  return impl_->loadTable(*e);
}

bool Database::hasTable(std::u16string_view name) const {
  Impl::ReadScope read(*impl_);
  return impl_->findTable(name) != nullptr;
}

std::vector<Relationship> Database::relationships() const {
  Impl::ReadScope read(*impl_);
  return ReadRelationships(*this);
}

std::u16string Database::querySql(std::u16string_view name) const {
  Impl::ReadScope read(*impl_);
  return BuildQuerySql(*this, name);
}

std::unique_ptr<TableCursor> Database::scan(const TableDef& table) const {
  Impl::ReadScope read(*impl_);
  auto cursor = OpenStorageCursor(*impl_->file, table);
  if (impl_->complexColumns && table.hasComplexColumns())
    cursor = ResolveComplexColumns(std::move(cursor), table, *impl_->complexColumns);
  return std::make_unique<TransactedCursor>(*impl_, std::move(cursor));
}

std::optional<std::vector<Value>> Database::readRow(const TableDef& table, RowId id) const {
  Impl::ReadScope read(*impl_);
  PageRef holder;
  const auto bytes = LocateRow(*impl_->file, table, id, holder);
  if (!bytes) return std::nullopt;
  std::vector<Value> row;
  RowDecoder(*impl_->file, table).decode(*bytes, row);
  if (impl_->complexColumns) impl_->complexColumns->resolve(table, row);
  return row;
}

std::vector<RowId> Database::seek(const TableDef& table, const IndexDef& index,
                                  const IndexRange& range) const {
  Impl::ReadScope read(*impl_);
  const auto edition = textKeyEdition();
  if (!edition && table.ordersText(index))
    throw Error("index " + ToUtf8(index.name) + " orders its text by the sort order " + sortOrderName() +
                ", which Tabulon does not encode: read the table by a scan");
  if (table.ordersUnencodedKeys(index) && (!range.lower.empty() || !range.upper.empty()))
    throw Error("index " + ToUtf8(index.name) +
                " orders keys Tabulon does not encode (a complex or Date/Time Extended column): read the table by a scan");
  return SeekIndex(*impl_->file, table, index, range, edition.value_or(general_sort_order::Edition::Access2000));
}

}  // namespace jet
