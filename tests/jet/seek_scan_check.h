#pragma once
// Seeks against scans on every index of a database's user tables: a whole-range seek
// gives the rows a scan gives (those with a key when nulls are ignored), and a seek of
// each row's key finds that row (and, for keys without text, only the rows with that
// key). An index over a complex column orders the hidden keys, one over Date/Time
// Extended a form the engine does not make: only their whole range is read. Text
// indexes of a sort order the engine does not encode are left out (they are read by scans).
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "tests/jet/reader_support.h"

namespace readertest {

// Returns the number of indexes checked.
inline int ExpectSeeksEqualScans(const jet::Database& db) {
  int indexes = 0;
  for (const auto& name : UserTables(db)) {
    const auto table = db.table(name);
    for (const auto& index : table->indexes) {
      if (!db.textKeyOrder() && table->ordersText(index)) continue;
      const bool unencoded = table->ordersUnencodedKeys(index);  // seeks by value refused
      SCOPED_TRACE(jet::ToUtf8(name) + "." + jet::ToUtf8(index.name));
      std::vector<int> keyColumns;
      for (const auto& ic : index.columns) keyColumns.push_back(table->columnIndexByNumber(ic.columnNumber));
      std::vector<jet::RowId> scanned;
      std::map<jet::RowId, std::vector<jet::Value>> keys;
      for (auto cursor = db.scan(*table); cursor->next();) {
        std::vector<jet::Value> key;
        bool allNull = true;
        for (int k : keyColumns) {
          key.push_back(cursor->row().at(std::size_t(k)));
          allNull = allNull && jet::IsNull(key.back());
        }
        if (index.ignoreNulls && allNull) continue;
        scanned.push_back(cursor->rowId());
        keys[cursor->rowId()] = std::move(key);
      }
      auto sought = db.seek(*table, index, {});
      std::sort(sought.begin(), sought.end());
      std::sort(scanned.begin(), scanned.end());
      EXPECT_EQ(sought, scanned);
      if (unencoded) {
        EXPECT_THROW(db.seek(*table, index, {keys.begin()->second, true, {}, true}), jet::Error);
        continue;
      }
      for (const auto& [id, key] : keys) {
        jet::IndexRange range;
        range.lower = range.upper = key;
        auto found = db.seek(*table, index, range);
        EXPECT_NE(std::find(found.begin(), found.end(), id), found.end());
        if (table->ordersText(index)) continue;  // text keys are equal without regard to case
        // The key of an empty Binary value is a prefix of every key of its index, so a
        // seek by it finds every row (a limit of the index key encoder, Jet 4 as well).
        const auto emptyBytes = [](const jet::Value& v) {
          const auto* b = std::get_if<jet::Bytes>(&v);
          return b && b->empty();
        };
        if (std::any_of(key.begin(), key.end(), emptyBytes)) continue;
        std::vector<jet::RowId> equal;
        for (const auto& [other, otherKey] : keys)
          if (otherKey == key) equal.push_back(other);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, equal);
      }
      ++indexes;
    }
  }
  return indexes;
}

}  // namespace readertest
