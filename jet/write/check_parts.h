#pragma once
// The parts of the consistency check (checker.cpp runs them in order). Each adds what
// it finds to the report and goes on; none throws for damage it can name.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "jet/catalog.h"
#include "jet/header.h"
#include "jet/page_file.h"
#include "jet/write/checker.h"

namespace jet::write {

class PageStore;

// The file read as the reader reads it (header, password, page masking).
struct CheckedFile {
  std::unique_ptr<PageFile> file;
  FormatVersion format = FormatVersion::Jet4;
  Catalog catalog;
  std::vector<TableDef> tables;              // every table whose definition reads
  std::set<std::u16string> damagedTables;    // tables the reader cannot read, by name
};

// Opens the file and reads MSysObjects. False (with the problem added) when the catalog
// cannot be read: nothing else can be found then. PasswordError and FormatError pass.
bool CheckCatalog(const std::filesystem::path& path, std::u16string_view password, CheckedFile& checked,
                  CheckReport& report);

// Every table's definition and stored properties, the other objects' property blobs,
// and every row with its long values, as the reader decodes them.
void CheckDefinitionsAndRows(CheckedFile& checked, CheckReport& report);

// Page maps of every kind: the free-page map, each table's owned and free-space maps,
// each index's map against the index's pages, each long-value column's maps.
void CheckPageMaps(const CheckedFile& checked, PageStore& store, CheckReport& report);

}  // namespace jet::write
