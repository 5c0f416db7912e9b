// The index part of the consistency check for the formats the write engine does not
// take (Access 97, ACE): every index read through the reader's owners of index pages
// and keys, against the rows.
#include <algorithm>
#include <cstring>
#include <map>

#include "jet/index_reader.h"
#include "jet/table_cursor.h"
#include "jet/text_codec.h"
#include "jet/write/check_parts.h"

namespace jet::write {

namespace {

bool Before(const IndexEntry& a, const IndexEntry& b) {
  if (a.key != b.key) return std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end());
  return a.row < b.row;
}

std::string RowText(RowId id) { return std::to_string(id.page) + ":" + std::to_string(id.slot); }

// The entries the rows of `table` call for in `index`.
std::vector<IndexEntry> WantedEntries(const PageFile& file, const TableDef& table, const IndexDef& index) {
  std::vector<int> columns;
  for (const auto& ic : index.columns) columns.push_back(table.columnIndexByNumber(ic.columnNumber));
  std::vector<IndexEntry> wanted;
  const TextKeyOrder order = TextKeyOrderOf(file);
  for (auto cursor = OpenStorageCursor(file, table); cursor->next();) {
    std::vector<Value> key;
    bool allNull = true;
    for (int c : columns) {
      key.push_back(c < 0 ? Value{} : cursor->row().at(std::size_t(c)));
      allNull = allNull && IsNull(key.back());
    }
    if (index.ignoreNulls && allNull) continue;
    wanted.push_back({IndexKeyOf(table, index, key, order), cursor->rowId()});
  }
  std::sort(wanted.begin(), wanted.end(), Before);
  return wanted;
}

void CheckIndex(const CheckedFile& checked, const TableDef& table, const IndexDef& index, bool encodesText,
                CheckReport& report) {
  const std::string name = "index " + ToUtf8(index.name) + " of table " + ToUtf8(table.name);
  std::vector<IndexEntry> stored;
  try {
    stored = ReadIndexEntries(*checked.file, index.firstPage);
  } catch (const Error& e) {
    report.problems.push_back(name + ": pages cannot be read: " + e.what());
    return;
  }
  for (std::size_t k = 1; k < stored.size(); ++k)
    if (Before(stored[k], stored[k - 1])) {
      report.problems.push_back(name + ": entries out of key order at position " + std::to_string(k));
      break;
    }
  // Keys the engine does not make are compared by the rows they name.
  const bool keysMade = !table.ordersUnencodedKeys(index) && (encodesText || !table.ordersText(index));
  std::vector<IndexEntry> wanted = WantedEntries(*checked.file, table, index);
  if (!keysMade) {
    for (auto* entries : {&stored, &wanted}) {
      for (auto& e : *entries) e.key.clear();
      std::sort(entries->begin(), entries->end(), Before);
    }
  }
  std::sort(stored.begin(), stored.end(), Before);
  std::vector<IndexEntry> missing, extra;
  std::set_difference(wanted.begin(), wanted.end(), stored.begin(), stored.end(), std::back_inserter(missing), Before);
  std::set_difference(stored.begin(), stored.end(), wanted.begin(), wanted.end(), std::back_inserter(extra), Before);
  for (std::size_t k = 0; k < missing.size() && k < 5; ++k)
    report.problems.push_back(name + ": row " + RowText(missing[k].row) + " has no entry");
  for (std::size_t k = 0; k < extra.size() && k < 5; ++k)
    report.problems.push_back(name + ": entry for row " + RowText(extra[k].row) + " matches no row");
}

}  // namespace

void CheckIndexesAsRead(const CheckedFile& checked, CheckReport& report) {
  const bool encodesText = EncodesTextKeys(checked.header);
  for (const TableDef& table : checked.tables) {
    if (checked.damagedTables.count(table.name)) continue;
    ++report.tables;
    for (auto cursor = OpenStorageCursor(*checked.file, table); cursor->next();) ++report.rows;
    // Logical indexes sharing a real index are checked once.
    std::map<int, const IndexDef*> real;
    for (const IndexDef& index : table.indexes) real.emplace(index.realNumber, &index);
    for (const auto& [number, index] : real) {
      ++report.indexes;
      CheckIndex(checked, table, *index, encodesText, report);
    }
  }
}

}  // namespace jet::write
