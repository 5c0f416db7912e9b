#include "jet/catalog.h"

#include <algorithm>

#include "jet/database.h"
#include "jet/table_cursor.h"
#include "jet/table_definition.h"

namespace jet {

namespace {

template <class T>
T Get(const std::vector<Value>& row, int index, T fallback = {}) {
  if (index < 0) return fallback;
  if (const T* v = std::get_if<T>(&row[static_cast<std::size_t>(index)])) return *v;
  return fallback;
}

}  // namespace

ObjectKind KindOf(std::int16_t type, std::int32_t flags) {
  switch (type) {
    case kObjectTypeTable:
      return (static_cast<std::uint32_t>(flags) & kSystemObjectFlags) != 0 ? ObjectKind::SystemTable
                                                                            : ObjectKind::UserTable;
    case kObjectTypeLinked: return ObjectKind::LinkedTable;
    case kObjectTypeLinkedOdbc: return ObjectKind::LinkedOdbcTable;
    case kObjectTypeQuery: return ObjectKind::Query;
    default: return ObjectKind::Other;
  }
}

Catalog ReadCatalog(const PageFile& file) {
  const TableDef objects = ReadTableDefinition(file, kCatalogTablePage, u"MSysObjects");
  const int id = objects.columnIndex(u"Id");
  const int name = objects.columnIndex(u"Name");
  const int type = objects.columnIndex(u"Type");
  const int flags = objects.columnIndex(u"Flags");
  const int database = objects.columnIndex(u"Database");
  const int foreignName = objects.columnIndex(u"ForeignName");
  const int lvProp = objects.columnIndex(u"LvProp");
  if (id < 0 || name < 0 || type < 0)
    throw FormatError("not an Access database: the catalog table lacks its columns");
  Catalog catalog;
  auto cursor = OpenStorageCursor(file, objects);
  while (cursor->next()) {
    const auto& row = cursor->row();
    CatalogEntry e;
    e.id = Get<std::int32_t>(row, id);
    e.name = Get<std::u16string>(row, name);
    e.rawType = Get<std::int16_t>(row, type);
    e.flags = Get<std::int32_t>(row, flags);
    e.database = Get<std::u16string>(row, database);
    e.foreignName = Get<std::u16string>(row, foreignName);
    e.kind = KindOf(e.rawType, e.flags);
    if (lvProp >= 0) {
      Bytes blob = Get<Bytes>(row, lvProp);
      if (!blob.empty()) catalog.properties[e.id] = std::move(blob);
    }
    catalog.entries.push_back(std::move(e));
  }
  std::stable_sort(catalog.entries.begin(), catalog.entries.end(),
                   [](const CatalogEntry& a, const CatalogEntry& b) { return a.id < b.id; });
  return catalog;
}

std::vector<Relationship> ReadRelationships(const Database& db) {
  std::vector<Relationship> out;
  if (!db.hasTable(u"MSysRelationships")) return out;
  const auto table = db.table(u"MSysRelationships");
  const int column = table->columnIndex(u"szColumn");
  const int object = table->columnIndex(u"szObject");
  const int refColumn = table->columnIndex(u"szReferencedColumn");
  const int refObject = table->columnIndex(u"szReferencedObject");
  const int relName = table->columnIndex(u"szRelationship");
  const int grbit = table->columnIndex(u"grbit");
  const int icolumn = table->columnIndex(u"icolumn");
  struct Part {
    std::int32_t order;
    std::pair<std::u16string, std::u16string> columns;
  };
  std::vector<std::pair<Relationship, std::vector<Part>>> found;
  auto cursor = db.scan(*table);
  while (cursor->next()) {
    const auto& row = cursor->row();
    const std::u16string name = Get<std::u16string>(row, relName);
    auto it = std::find_if(found.begin(), found.end(), [&](const auto& r) { return r.first.name == name; });
    if (it == found.end()) {
      Relationship r;
      r.name = name;
      r.table = Get<std::u16string>(row, object);
      r.referencedTable = Get<std::u16string>(row, refObject);
      r.flags = Get<std::int32_t>(row, grbit);
      found.push_back({std::move(r), {}});
      it = std::prev(found.end());
    }
    it->second.push_back({Get<std::int32_t>(row, icolumn),
                          {Get<std::u16string>(row, column), Get<std::u16string>(row, refColumn)}});
  }
  for (auto& [rel, parts] : found) {
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.order < b.order; });
    for (auto& p : parts) rel.columns.push_back(std::move(p.columns));
    out.push_back(std::move(rel));
  }
  return out;
}

}  // namespace jet
