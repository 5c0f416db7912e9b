// Index seeks: the rows an index gives between two bounds, in key order, equal the rows
// of a table scan filtered and sorted by the same key.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "jet/index_reader.h"
#include "tests/jet/reader_support.h"

namespace {

using namespace readertest;

struct KeyedRow {
  jet::IndexKey key;
  jet::RowId id;
  std::vector<jet::Value> values;  // the index columns' values
};

std::vector<KeyedRow> ScanKeys(const jet::Database& db, const jet::TableDef& t, const jet::IndexDef& ix) {
  std::vector<KeyedRow> rows;
  for (auto cursor = db.scan(t); cursor->next();) {
    KeyedRow r;
    r.id = cursor->rowId();
    bool allNull = true;
    for (const auto& c : ix.columns) {
      r.values.push_back(cursor->row()[static_cast<std::size_t>(t.columnIndexByNumber(c.columnNumber))]);
      allNull = allNull && jet::IsNull(r.values.back());
    }
    if (ix.ignoreNulls && allNull) continue;  // such rows have no entry
    r.key = jet::IndexKeyOf(t, ix, r.values);
    rows.push_back(std::move(r));
  }
  std::sort(rows.begin(), rows.end(), [](const KeyedRow& a, const KeyedRow& b) {
    return a.key != b.key ? a.key < b.key : a.id < b.id;
  });
  return rows;
}

bool StartsWith(const jet::IndexKey& key, const jet::IndexKey& prefix, int& order) {
  const std::size_t n = std::min(key.size(), prefix.size());
  order = n ? std::memcmp(key.data(), prefix.data(), n) : 0;
  if (order == 0 && key.size() < prefix.size()) order = -1;
  return order == 0;
}

std::vector<jet::RowId> Expected(const std::vector<KeyedRow>& rows, const jet::IndexKey& lo, bool loIn,
                                 const jet::IndexKey& hi, bool hiIn) {
  std::vector<jet::RowId> out;
  for (const auto& r : rows) {
    int c = 0;
    if (!lo.empty()) {
      StartsWith(r.key, lo, c);
      if (c < 0 || (c == 0 && !loIn)) continue;
    }
    if (!hi.empty()) {
      StartsWith(r.key, hi, c);
      if (c > 0 || (c == 0 && !hiIn)) continue;
    }
    out.push_back(r.id);
  }
  return out;
}

// Calls `check` with every index of every user table of the fixtures and the index's
// rows in key order (from a scan); returns how many indexes there were.
template <typename F>
int ForEachFixtureIndex(F check) {
  int indexes = 0;
  for (const auto& file : testsupport::Jet4Fixtures()) {
    const auto db = OpenFixture(file, FixturePassword(file));
    for (const auto& name : UserTables(*db)) {
      const auto t = db->table(name);
      for (const auto& ix : t->indexes) {
        SCOPED_TRACE(file.filename().string() + " " + jet::ToUtf8(name) + "." + jet::ToUtf8(ix.name));
        check(*db, *t, ix, ScanKeys(*db, *t, ix));
        ++indexes;
      }
    }
  }
  return indexes;
}

TEST(ReaderIndexSeek, EveryIndexMatchesAFilteredScan) {
  if (testsupport::Jet4Fixtures().empty()) GTEST_SKIP() << "no jet4 fixtures (set TABULON_FIXTURES)";
  const int seeks = ForEachFixtureIndex([](const jet::Database& db, const jet::TableDef& t, const jet::IndexDef& ix,
                                           const std::vector<KeyedRow>& rows) {
    std::vector<jet::RowId> all;
    for (const auto& r : rows) all.push_back(r.id);
    EXPECT_EQ(db.seek(t, ix, {}), all);
    if (rows.size() < 3) return;
    // Bounds on the first key column, taken from rows a third and two thirds in.
    const std::vector<jet::Value> lo{rows[rows.size() / 3].values[0]};
    const std::vector<jet::Value> hi{rows[rows.size() * 2 / 3].values[0]};
    const auto loKey = jet::IndexKeyOf(t, ix, lo), hiKey = jet::IndexKeyOf(t, ix, hi);
    for (bool loIn : {true, false})
      for (bool hiIn : {true, false}) {
        jet::IndexRange range{lo, loIn, hi, hiIn};
        EXPECT_EQ(db.seek(t, ix, range), Expected(rows, loKey, loIn, hiKey, hiIn)) << loIn << hiIn;
      }
    jet::IndexRange from{lo, true, {}, true};
    EXPECT_EQ(db.seek(t, ix, from), Expected(rows, loKey, true, {}, true));
  });
  EXPECT_GT(seeks, 10);
}

// A seek for one full key goes down the intermediate pages (their tail children
// included) straight to the leaf holding it: every key of every index is found, with
// exactly the rows that have it.
TEST(ReaderIndexSeek, EqualitySeekFindsEveryKey) {
  if (testsupport::Jet4Fixtures().empty()) GTEST_SKIP() << "no jet4 fixtures (set TABULON_FIXTURES)";
  ForEachFixtureIndex([](const jet::Database& db, const jet::TableDef& t, const jet::IndexDef& ix,
                         const std::vector<KeyedRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0 && rows[i].key == rows[i - 1].key) continue;
      const jet::IndexRange exact{rows[i].values, true, rows[i].values, true};
      ASSERT_EQ(db.seek(t, ix, exact), Expected(rows, rows[i].key, true, rows[i].key, true)) << "row " << i;
    }
  });
}

// Counts take whole leaves at once where the range holds them: around every key (its
// run of entries, everything past it, everything before it) they equal the scan's, and
// a limit cuts them.
TEST(ReaderIndexSeek, CountsAroundEveryKeyMatchTheScan) {
  if (testsupport::Jet4Fixtures().empty()) GTEST_SKIP() << "no jet4 fixtures (set TABULON_FIXTURES)";
  ForEachFixtureIndex([](const jet::Database& db, const jet::TableDef& t, const jet::IndexDef& ix,
                         const std::vector<KeyedRow>& rows) {
    const std::size_t all = rows.size();
    EXPECT_EQ(db.countEntries(t, ix, {}, all + 1), all);
    EXPECT_EQ(db.countEntries(t, ix, {}, all / 2 + 1), std::min(all, all / 2 + 1));
    for (std::size_t first = 0, end = 0; first < all; first = end) {
      while (end < all && rows[end].key == rows[first].key) ++end;
      const auto& key = rows[first].values;
      ASSERT_EQ(db.countEntries(t, ix, {key, true, key, true}, all + 1), end - first) << "row " << first;
      ASSERT_EQ(db.countEntries(t, ix, {key, false, {}, true}, all + 1), all - end) << "row " << first;
      ASSERT_EQ(db.countEntries(t, ix, {{}, true, key, false}, all + 1), first) << "row " << first;
    }
  });
}

TEST(ReaderIndexSeek, DescendingTextIndexOnAManyPageTable) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/compIndexTestV2000.mdb");
  const auto db = OpenFixture(file);
  const auto t = db->table(u"Table1");
  const auto& ix = t->indexes.at(0);
  const auto ids = db->seek(*t, ix, {});
  ASSERT_EQ(ids.size(), t->rowCount);
  // Descending: each row's key column is >= the next one's in the General order.
  std::vector<jet::IndexKey> keys;
  for (const auto& id : ids) {
    const auto row = db->readRow(*t, id);
    ASSERT_TRUE(row);
    keys.push_back(jet::IndexKeyOf(*t, ix, std::span(row->data(), 1)));
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));  // inverted bytes sort ascending
}

}  // namespace
