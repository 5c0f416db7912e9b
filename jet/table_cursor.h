#pragma once
// The storage-order cursor: pages of the table's usage map in page order, rows of a
// page in slot order; deleted rows are skipped, overflow rows followed.
#include <memory>
#include <vector>

#include "jet/database.h"
#include "jet/page_file.h"

namespace jet {

// `table` must outlive the cursor.
std::unique_ptr<TableCursor> OpenStorageCursor(const PageFile& file, const TableDef& table);
// The same over some of the table's pages (a part of the usage map's list, in its order).
std::unique_ptr<TableCursor> OpenStorageCursor(const PageFile& file, const TableDef& table,
                                               std::vector<PageNumber> pages);

}  // namespace jet
