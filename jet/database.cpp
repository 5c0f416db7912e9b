// The read side of jet::Database (the write side lives in database_write.cpp).
#include "jet/database.h"

#include "jet/database_impl.h"
#include "jet/index_reader.h"
#include "jet/properties.h"
#include "jet/query_text.h"
#include "jet/row_reader.h"
#include "jet/table_cursor.h"
#include "jet/table_definition.h"
#include "jet/text_codec.h"

namespace jet {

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
  auto def = std::make_shared<TableDef>(ReadTableDefinition(*file, entry.tableDefPage(), entry.name));
  def->kind = entry.kind;
  if (auto it = catalog.properties.find(entry.id); it != catalog.properties.end()) {
    PropertyBlob props = ParseProperties(it->second);
    def->properties = std::move(props.object);
    for (auto& c : def->columns) {
      if (auto p = props.byName.find(FoldName(c.name)); p != props.byName.end()) c.properties = p->second;
      if (auto r = c.properties.find(u"Required"); r != c.properties.end())
        if (const bool* b = std::get_if<bool>(&r->second)) c.nullable = !*b;
    }
  }
  tables.emplace(key, def);
  return def;
}

void Database::Impl::reloadCatalog() {
  tables.clear();
  catalog = ReadCatalog(*file);
}

void Database::Impl::forgetTable(std::u16string_view name) { tables.erase(FoldName(name)); }

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::Open(const std::filesystem::path& file, const OpenOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->path = file;
  impl->file = PageFile::Open(file, options.readOnly);
  impl->attachWriter(options.readOnly);
  impl->header = ReadHeader(*impl->file);
  CheckPassword(impl->header, options.password);
  impl->file->setPageKey(impl->header.databaseKey);
  impl->catalog = ReadCatalog(*impl->file);
  return std::unique_ptr<Database>(new Database(std::move(impl)));
}

const std::filesystem::path& Database::path() const { return impl_->path; }
bool Database::readOnly() const { return impl_->file->readOnly() || !impl_->writer; }
std::uint16_t Database::codePage() const { return impl_->header.codePage; }
std::uint32_t Database::sortOrder() const { return impl_->header.sortOrder; }
bool Database::hasPassword() const { return !impl_->header.password.empty(); }
const std::vector<CatalogEntry>& Database::catalog() const { return impl_->catalog.entries; }

std::shared_ptr<const TableDef> Database::table(std::u16string_view name) const {
  const CatalogEntry* e = impl_->findTable(name);
  if (!e) throw Error("no table named \"" + ToUtf8(name) + "\" in the database");
  return impl_->loadTable(*e);
}

bool Database::hasTable(std::u16string_view name) const { return impl_->findTable(name) != nullptr; }

std::vector<Relationship> Database::relationships() const { return ReadRelationships(*this); }

std::u16string Database::querySql(std::u16string_view name) const {
  return BuildQuerySql(*this, name);
}

std::unique_ptr<TableCursor> Database::scan(const TableDef& table) const {
  return OpenStorageCursor(*impl_->file, table);
}

std::optional<std::vector<Value>> Database::readRow(const TableDef& table, RowId id) const {
  PageRef holder;
  const auto bytes = LocateRow(*impl_->file, table, id, holder);
  if (!bytes) return std::nullopt;
  std::vector<Value> row;
  RowDecoder(*impl_->file, table).decode(*bytes, row);
  return row;
}

std::vector<RowId> Database::seek(const TableDef& table, const IndexDef& index,
                                  const IndexRange& range) const {
  return SeekIndex(*impl_->file, table, index, range);
}

}  // namespace jet
