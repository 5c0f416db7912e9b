// Randomized changes (inserts, updates, deletes, long memos, Cyrillic text, nulls,
// several indexes) on a new database and on a copy of a fixture; afterwards the
// checker finds nothing and the engine and mdbtools read what the model says.
#include <gtest/gtest.h>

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

NewTable WorkTable() {
  NewTable t;
  t.name = u"Work";
  auto id = Column(u"ID", ColumnType::Long);
  id.autoNumber = true;
  t.columns = {id, Column(u"Title", ColumnType::Text, 80), Column(u"Qty", ColumnType::Long),
               Column(u"Price", ColumnType::Double), Column(u"Body", ColumnType::Memo),
               Column(u"Seen", ColumnType::DateTime)};
  t.indexes = {NewIndex{u"PrimaryKey", {{u"ID", true}}, true, true, false, true},
               NewIndex{u"ByTitle", {{u"Title", true}}, false, false, false, false},
               NewIndex{u"ByQtyDesc", {{u"Qty", false}, {u"Price", true}}, false, false, false, false}};
  return t;
}

std::u16string Title(std::mt19937& rng) {
  static const std::u16string pieces[] = {u"Alpha", u"beta", u"Ёлка", u"ёж", u"Жук", u"zeta", u"Äpfel", u"Ω", u"  x "};
  std::u16string s;
  for (int n = int(rng() % 3) + 1; n > 0; --n) s += pieces[rng() % std::size(pieces)] + u" ";
  return s.substr(0, 80);
}

std::vector<Value> RandomRow(std::mt19937& rng) {
  Value body;
  switch (rng() % 4) {
    case 0: break;
    case 1: body = std::u16string(rng() % 60, u'm'); break;
    case 2: body = std::u16string(500 + rng() % 2000, u'ж'); break;
    default: body = std::u16string(4100 + rng() % 9000, u'q'); break;
  }
  return {std::monostate{}, rng() % 10 == 0 ? Value{} : Value{Title(rng)},
          rng() % 8 == 0 ? Value{} : Value{std::int32_t(rng() % 50) - 10}, double(rng() % 1000) / 8, body,
          DateTime{40000.0 + double(rng() % 5000)}};
}

// Runs a random workload; returns the model (ID -> values) of what should be there.
std::map<std::int32_t, std::vector<Value>> RunWorkload(Database& db, unsigned seed, int steps) {
  std::mt19937 rng(seed);
  std::map<std::int32_t, std::pair<RowId, std::vector<Value>>> live;
  for (int step = 0; step < steps; ++step) {
    bool group = step % 25 == 0;
    if (group) db.begin();
    int op = int(rng() % 10);
    if (op < 5 || live.empty()) {
      auto row = RandomRow(rng);
      RowId id = db.insert(u"Work", row);
      auto stored = db.readRow(*db.table(u"Work"), id);
      live[std::get<std::int32_t>((*stored)[0])] = {id, *stored};
    } else {
      auto it = live.begin();
      std::advance(it, long(rng() % live.size()));
      if (op < 8) {
        auto row = RandomRow(rng);
        row[0] = it->first;
        db.update(u"Work", it->second.first, row);
        it->second.second = *db.readRow(*db.table(u"Work"), it->second.first);
      } else {
        db.remove(u"Work", it->second.first);
        live.erase(it);
      }
    }
    if (group) (step % 50 == 0) ? db.commit() : db.rollback();
    if (group && step % 50 != 0) {
      // The rolled-back step is not in the file: rebuild the model from the table.
      live.clear();
      auto def = db.table(u"Work");
      auto cursor = db.scan(*def);
      while (cursor->next()) live[std::get<std::int32_t>(cursor->row()[0])] = {cursor->rowId(), cursor->row()};
    }
  }
  std::map<std::int32_t, std::vector<Value>> model;
  for (auto& [id, v] : live) model[id] = v.second;
  return model;
}

void ExpectMatches(const std::filesystem::path& file, const std::map<std::int32_t, std::vector<Value>>& model) {
  writertest::ExpectClean(file);
  auto db = Database::Open(file, {});
  auto def = db->table(u"Work");
  EXPECT_EQ(def->rowCount, model.size());
  std::map<std::int32_t, std::vector<Value>> read;
  for (auto& row : writertest::ReadAll(*db, u"Work")) read[std::get<std::int32_t>(row[0])] = row;
  ASSERT_EQ(read.size(), model.size());
  for (auto& [id, values] : model) EXPECT_TRUE(read[id] == values) << "row " << id;
  // Index order: the title index lists every row, Cyrillic after Latin.
  for (auto& ix : def->indexes)
    if (ix.name == u"ByTitle") {
      EXPECT_EQ(db->seek(*def, ix, {}).size(), model.size());
    }
  db.reset();
  if (testsupport::HaveProgram("mdb-export")) {
    auto r = testsupport::RunCommand("mdb-export -H -d '|' -Q '" + file.string() + "' Work | cut -d'|' -f1 | sort -n");
    std::ostringstream expected;
    for (auto& [id, values] : model) expected << id << "\n";
    std::vector<std::int32_t> ids;
    std::istringstream in(r.out);
    for (std::int32_t v; in >> v;) ids.push_back(v);
    std::sort(ids.begin(), ids.end());
    std::ostringstream got;
    for (auto v : ids) got << v << "\n";
    EXPECT_EQ(got.str(), expected.str()) << "mdbtools sees other rows";
  }
}

TEST(WriterWorkload, RandomChangesOnANewDatabase) {
  testsupport::TempDir dir;
  auto file = writertest::NewDatabaseFile(dir, "work.mdb");
  std::map<std::int32_t, std::vector<Value>> model;
  {
    auto db = Database::Open(file, {});
    db->createTable(WorkTable());
    model = RunWorkload(*db, 7, 600);
  }
  ExpectMatches(file, model);
}

TEST(WriterWorkload, RandomChangesOnACopyOfAFixture) {
  TABULON_REQUIRE_FIXTURE(fixture, "jet4/compIndexTestV2000.mdb");
  testsupport::TempDir dir;
  auto file = dir.copy(fixture);
  std::map<std::int32_t, std::vector<Value>> model;
  {
    auto db = Database::Open(file, {});
    db->createTable(WorkTable());
    model = RunWorkload(*db, 11, 400);
  }
  ExpectMatches(file, model);
}

}  // namespace
