// Single-row changes on a table whose indexes span many pages on three levels: each
// change edits the leaf it lands on (and the node entries above when a leaf's last
// entry moves), splits it onto a new page when it is full, or, when a leaf is emptied,
// rewrites the index. Afterwards the
// checker finds nothing, index seeks list every row in key order and mdbtools reads
// the same rows; one change rewrites only a handful of pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/write/checker.h"
#include "tests/jet/writer_support.h"
#include "tests/support/fixtures.h"

using namespace jet;
using writertest::Column;

namespace {

constexpr int kSeedRows = 3000;

NewTable EditTable() {
  NewTable t;
  t.name = u"Edits";
  auto id = Column(u"ID", ColumnType::Long);
  id.autoNumber = true;
  t.columns = {id, Column(u"Name", ColumnType::Text, 255), Column(u"Code", ColumnType::Long)};
  t.indexes = {NewIndex{u"PrimaryKey", {{u"ID", true}}, true, true, false, true},
               NewIndex{u"ByName", {{u"Name", true}}, false, false, false, false},
               NewIndex{u"CodeUnique", {{u"Code", true}}, false, true, false, false}};
  return t;
}

// Long names of varied length: about a dozen entries fill a leaf, some leaves keep room.
std::u16string NameFor(const std::u16string& lead, int n) {
  std::u16string s = lead;
  for (char c : std::to_string(100000 + n)) s.push_back(char16_t(c));
  s.append(std::size_t(20 + (n * 37) % 180), u'x');
  return s;
}

using Model = std::map<std::int32_t, std::pair<RowId, std::vector<Value>>>;

std::filesystem::path SeededFile(const testsupport::TempDir& dir, Model& model) {
  auto file = writertest::NewDatabaseFile(dir, "edits.mdb");
  auto db = Database::Open(file, {});
  db->createTable(EditTable());
  db->begin();
  for (int i = 0; i < kSeedRows; ++i) {
    std::vector<Value> row{std::monostate{}, NameFor(u"m", (i * 7919) % kSeedRows), std::int32_t(i * 2)};
    RowId id = db->insert(u"Edits", row);
    auto stored = *db->readRow(*db->table(u"Edits"), id);
    model[std::get<std::int32_t>(stored[0])] = {id, stored};
  }
  db->commit();
  return file;
}

void ExpectConsistent(const std::filesystem::path& file, const Model& model) {
  writertest::ExpectClean(file);
  auto db = Database::Open(file, {});
  auto def = db->table(u"Edits");
  EXPECT_EQ(def->rowCount, model.size());
  for (auto& ix : def->indexes) {
    auto ids = db->seek(*def, ix, {});
    EXPECT_EQ(ids.size(), model.size());
    // A seek goes down through the node entries: each names its child's last key.
    std::size_t column = ix.name == u"PrimaryKey" ? 0 : ix.name == u"ByName" ? 1 : 2;
    int missing = 0;
    for (auto& [id, v] : model) {
      const Value& key = v.second[column];
      auto found = db->seek(*def, ix, IndexRange{{key}, true, {key}, true});
      if (std::find(found.begin(), found.end(), v.first) == found.end() && missing++ < 5)
        ADD_FAILURE() << "a seek does not find row " << id << " in index " << column;
    }
    if (ix.name != u"ByName") continue;
    std::u16string previous;
    for (RowId id : ids) {
      auto row = db->readRow(*def, id);
      ASSERT_TRUE(row);
      auto& name = std::get<std::u16string>((*row)[1]);
      EXPECT_LE(previous, name);
      previous = name;
    }
  }
  db.reset();
  if (testsupport::HaveProgram("mdb-export")) {
    auto r = testsupport::RunCommand("mdb-export -H -d '|' -Q '" + file.string() + "' Edits | cut -d'|' -f1,3 | sort");
    std::vector<std::string> expected;
    for (auto& [id, v] : model)
      expected.push_back(std::to_string(id) + "|" + std::to_string(std::get<std::int32_t>(v.second[2])));
    std::sort(expected.begin(), expected.end());
    std::ostringstream want;
    for (auto& line : expected) want << line << "\n";
    EXPECT_EQ(r.out, want.str()) << "mdbtools sees other rows";
  }
}

std::vector<char> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WriterIndexEdits, OneRowChangeRewritesOnlyThePagesItTouches) {
  struct Case {
    const char* what;
    std::u16string name;
  };
  const Case cases[] = {
      {"a key in the middle", u"m100500"},
      {"a key before the first", u"a"},
      {"a key after the last (node entries above move)", u"zzzz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    Model model;
    auto file = SeededFile(dir, model);
    auto before = FileBytes(file);
    ASSERT_GT(before.size(), 200u * 4096);
    {
      auto db = Database::Open(file, {});
      RowId id = db->insert(u"Edits", {std::monostate{}, c.name, std::int32_t(-1)});
      auto stored = *db->readRow(*db->table(u"Edits"), id);
      model[std::get<std::int32_t>(stored[0])] = {id, stored};
    }
    auto after = FileBytes(file);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (std::size_t page = 0; page < before.size() / 4096; ++page)
      changed += std::memcmp(before.data() + page * 4096, after.data() + page * 4096, 4096) != 0;
    // The data page, the definition, and per index a leaf with at most its two nodes.
    EXPECT_LE(changed, 11);
    ExpectConsistent(file, model);
  }
}

// Each statement a row whose entries land on full leaves: the leaf splits onto a new
// page named in its parent (a full parent splits too), so an insert changes a few more
// pages, never the whole index.
TEST(WriterIndexEdits, InsertsOntoFullLeavesSplitThemInPlace) {
  struct Case {
    const char* what;
    std::u16string lead;
    bool append;
  };
  const Case cases[] = {
      {"appends past the last key of every index", u"zzzz", true},
      {"names and codes between the ones there (ids still appended)", u"m", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    Model model;
    auto file = SeededFile(dir, model);
    auto insert = [&](Database& db, int n) {
      // Between: a name another row has and an odd code next to the even ones.
      int number = c.append ? n : (n * 389) % kSeedRows;
      std::int32_t code = c.append ? 100000 + n : 2 * number + 1;
      RowId id = db.insert(u"Edits", {std::monostate{}, NameFor(c.lead, number), code});
      auto stored = *db.readRow(*db.table(u"Edits"), id);
      model[std::get<std::int32_t>(stored[0])] = {id, stored};
    };
    // About a dozen names fill a leaf: forty of them split several.
    int most = 0;
    auto before = FileBytes(file);
    for (int n = 0; n < 40; ++n) {
      insert(*Database::Open(file, {}), n);
      auto after = FileBytes(file);
      int changed = int(after.size() / 4096) - int(before.size() / 4096);
      for (std::size_t page = 0; page < std::min(before.size(), after.size()) / 4096; ++page)
        changed += std::memcmp(before.data() + page * 4096, after.data() + page * 4096, 4096) != 0;
      most = std::max(most, changed);
      before = std::move(after);
    }
    // Past the one-row bound: per split the new leaf, the leaf after it and the maps.
    EXPECT_LE(most, 18);
    EXPECT_GT(most, 11) << "no insert split a leaf";
    ExpectConsistent(file, model);
    // Enough more to split the short-key leaves too, and nodes to run out of room.
    {
      auto db = Database::Open(file, {});
      for (int n = 40; n < 1500; ++n) insert(*db, n);
    }
    ExpectConsistent(file, model);
  }
}

TEST(WriterIndexEdits, ManySingleRowChangesKeepEveryIndexRight) {
  testsupport::TempDir dir;
  Model model;
  auto file = SeededFile(dir, model);
  {
    auto db = Database::Open(file, {});
    std::mt19937 rng(5);
    std::int32_t nextCode = 1;  // odd codes are free; seeded ones are even
    static const std::u16string leads[] = {u"a", u"m", u"m1", u"zz", u"zzzz"};
    for (int step = 0; step < 400; ++step) {
      int op = int(rng() % 10);
      auto pick = [&] {
        auto it = model.begin();
        std::advance(it, long(rng() % model.size()));
        return it;
      };
      if (op < 4) {
        std::vector<Value> row{std::monostate{}, NameFor(leads[rng() % std::size(leads)], int(rng() % 100000)),
                               nextCode};
        nextCode += 2;
        RowId id = db->insert(u"Edits", row);
        auto stored = *db->readRow(*db->table(u"Edits"), id);
        model[std::get<std::int32_t>(stored[0])] = {id, stored};
      } else if (op < 7) {
        auto it = pick();
        auto row = it->second.second;
        row[1] = NameFor(leads[rng() % std::size(leads)], int(rng() % 100000));
        db->update(u"Edits", it->second.first, row);
        it->second.second = row;
      } else if (op < 8) {
        // A code another row has: refused, nothing changes.
        auto it = pick();
        auto row = it->second.second;
        row[2] = pick()->second.second[2];
        if (row[2] != it->second.second[2]) {
          EXPECT_THROW(db->update(u"Edits", it->second.first, row), ConstraintError);
        }
      } else {
        // Mostly the highest names and ids, whose removal moves node entries.
        auto it = op == 9 ? std::prev(model.end()) : pick();
        db->remove(u"Edits", it->second.first);
        model.erase(it);
      }
    }
  }
  ExpectConsistent(file, model);
}

}  // namespace
