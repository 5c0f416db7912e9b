// The catalog, definition, property and row parts of the consistency check: what the
// reader meets, read as the reader reads it.
#include "jet/header.h"
#include "jet/properties.h"
#include "jet/table_cursor.h"
#include "jet/table_definition.h"
#include "jet/text_codec.h"
#include "jet/write/check_parts.h"

namespace jet::write {

namespace {

std::string Named(const CatalogEntry& e) { return "\"" + ToUtf8(e.name) + "\""; }

bool IsTable(const CatalogEntry& e) {
  return e.kind == ObjectKind::UserTable || e.kind == ObjectKind::SystemTable;
}

void CheckRows(const PageFile& file, const TableDef& table, CheckReport& report) {
  try {
    for (auto cursor = OpenStorageCursor(file, table); cursor->next();) (void)cursor->row();
  } catch (const Error& e) {
    report.problems.push_back("table \"" + ToUtf8(table.name) + "\": rows cannot be read: " + e.what());
  }
}

}  // namespace

bool CheckCatalog(const std::filesystem::path& path, std::u16string_view password, CheckedFile& checked,
                  CheckReport& report) {
  checked.file = PageFile::Open(path, true);
  const Header header = ReadHeader(*checked.file);
  CheckPassword(header, password);
  checked.format = header.format();
  checked.file->setPageKey(header.databaseKey);
  try {
    checked.catalog = ReadCatalog(*checked.file);
  } catch (const FormatError&) {
    throw;
  } catch (const Error& e) {
    report.problems.push_back(std::string("the catalog (MSysObjects) cannot be read: ") + e.what());
    return false;
  }
  return true;
}

void CheckDefinitionsAndRows(CheckedFile& checked, CheckReport& report) {
  for (const CatalogEntry& e : checked.catalog.entries) {
    const auto blob = checked.catalog.properties.find(e.id);
    PropertyBlob properties;
    try {
      if (blob != checked.catalog.properties.end()) properties = ParseProperties(blob->second);
    } catch (const Error& err) {
      report.problems.push_back("the stored properties of " + Named(e) + " cannot be read: " + err.what());
      if (IsTable(e)) checked.damagedTables.insert(e.name);
    }
    if (!IsTable(e)) continue;
    try {
      checked.tables.push_back(ReadTableDefinition(*checked.file, e.tableDefPage(), e.name, checked.format));
      // Calculated columns hold results of their result type, as the reader types them.
      for (ColumnDef& c : checked.tables.back().columns)
        if (const auto props = properties.byName.find(FoldName(c.name)); c.calculated && props != properties.byName.end())
          if (const auto result = CalculatedResultType(props->second)) c.type = *result;
    } catch (const Error& err) {
      report.problems.push_back("the definition of table " + Named(e) + " cannot be read: " + err.what());
      checked.damagedTables.insert(e.name);
      continue;
    }
    const std::size_t before = report.problems.size();
    CheckRows(*checked.file, checked.tables.back(), report);
    if (report.problems.size() != before) checked.damagedTables.insert(e.name);
  }
}

}  // namespace jet::write
