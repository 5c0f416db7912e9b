#pragma once
// Rows named by id (the result of an index seek), walked in the given order. A row is
// found on its page only when a value of it is asked for, and then only the columns
// asked for are decoded: a walk that counts index entries reads no data page.
#include <memory>
#include <vector>

#include "jet/database.h"
#include "jet/page_file.h"

namespace jet {

// `table` must outlive the cursor. The ids are taken as naming live rows (an index
// names only those); a deleted one reads as a row of nulls.
std::unique_ptr<TableCursor> OpenRowIdCursor(const PageFile& file, const TableDef& table, std::vector<RowId> ids);

}  // namespace jet
