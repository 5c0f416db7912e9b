// New databases and tables made by the writer read back the same in the engine,
// mdbtools and mdb-reader.
#include <gtest/gtest.h>

#include <fstream>

#include "jet/database.h"
#include "jet/error.h"
#include "tests/jet/writer_support.h"
#include "tests/support/fixtures.h"

using namespace jet;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// Creates databases and tables through the writer, then compares what a newly opened Database and
// outside readers run as commands give back. The fixture fills one table in a new file before each
// of its tests, so tests do not depend on each other. Expected values come from calling the row
// generator again with the same arguments. Checks that need an outside program are skipped when it
// is not installed.
std::string Shell(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(WriterCreate, NewDatabaseHasTheSystemTablesAndOpensEverywhere) {
  TempDir dir;
  auto file = dir.path() / "new.mdb";
  Database::Create(file, u";LANGID=0x0409;CP=1252;COUNTRY=0");
  EXPECT_THROW(Database::Create(file, u""), Error);  // exists
  EXPECT_THROW(Database::Create(dir.path() / "missing" / "x.mdb", u""), Error);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  // Runs after both refused creates, so a leftover from either of them shows up here too.
  for (auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "new.mdb") << "no temporary file is left";

  auto db = Database::Open(file, {});
  EXPECT_FALSE(db->readOnly());
  EXPECT_EQ(db->codePage(), 1252);
  EXPECT_EQ(db->sortOrder(), 0x0409u);
  for (auto name : {u"MSysObjects", u"MSysACEs", u"MSysQueries", u"MSysRelationships"}) EXPECT_TRUE(db->hasTable(name));
  int containers = 0;
  for (auto& e : db->catalog())
    if (e.name == u"Tables" || e.name == u"Databases" || e.name == u"Relationships") ++containers;
  EXPECT_EQ(containers, 3);
  // Closes the engine's handle before another process reads the file.
  db.reset();

  if (testsupport::HaveProgram("mdb-tables")) {
    auto r = RunCommand("mdb-tables -S -1 " + Shell(file));
    EXPECT_EQ(r.status, 0);
    for (auto name : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"})
      EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
  }
}

class WriterRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir.path() / "rt.mdb";
    Database::Create(file, u";LANGID=0x0409;CP=1252;COUNTRY=0");
    auto db = Database::Open(file, {});
    db->createTable(writertest::EveryTypeTable());
    db->begin();
    // The second argument sets the memo length. Row 5 gets 9000 characters, more than one page
    // holds, row 6 gets 1500, and the others stay short. EngineReadsBackEveryValue repeats this
    // expression, so change both together.
    for (int i = 0; i < rowsWritten; ++i)
      db->insert(u"Everything", writertest::EveryTypeRow(i, i == 5 ? 9000 : (i == 6 ? 1500 : 10)));
    db->commit();
  }
  TempDir dir;
  std::filesystem::path file;
  static constexpr int rowsWritten = 60;
};

TEST_F(WriterRoundTrip, EngineReadsBackEveryValue) {
  auto db = Database::Open(file, {});
  auto def = db->table(u"Everything");
  EXPECT_EQ(def->rowCount, unsigned(rowsWritten));
  auto rows = writertest::ReadAll(*db, u"Everything");
  ASSERT_EQ(rows.size(), std::size_t(rowsWritten));
  for (int i = 0; i < rowsWritten; ++i) {
    auto expected = writertest::EveryTypeRow(i, i == 5 ? 9000 : (i == 6 ? 1500 : 10));
    // The database numbers the rows from 1 while i starts at 0, so row 41 has ID 42.
    expected[0] = std::int32_t(i + 1);
    // Values are compared whole, so the expected numeric must carry the precision that is read
    // back, 18.
    auto& n = std::get<Numeric>(expected[13]);
    n.precision = 18;
    ASSERT_EQ(rows[std::size_t(i)].size(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
      EXPECT_TRUE(rows[std::size_t(i)][c] == expected[c]) << "row " << i << " column " << c;
  }
  // Index upkeep: the primary key and the text index find rows in key order.
  const IndexDef* pk = nullptr;
  const IndexDef* byName = nullptr;
  for (auto& ix : def->indexes) {
    if (ix.name == u"PrimaryKey") pk = &ix;
    if (ix.name == u"NameUnique") byName = &ix;
  }
  ASSERT_TRUE(pk && byName);
  EXPECT_TRUE(pk->primaryKey);
  // A range without bounds covers the whole index, so each row must have its entry.
  EXPECT_EQ(db->seek(*def, *pk, {}).size(), std::size_t(rowsWritten));
  IndexRange one;
  // Both bounds are inclusive: equal ones select exactly that key.
  one.lower = {std::int32_t(42)};
  one.upper = {std::int32_t(42)};
  auto hit = db->seek(*def, *pk, one);
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_EQ(std::get<std::int32_t>((*db->readRow(*def, hit[0]))[0]), 42);
  // A non-Latin key must be found through the text index too. The name belongs to generator row 1,
  // hence ID 2 below.
  IndexRange cyr;
  cyr.lower = {Value{std::u16string(u"Строка B1")}};
  cyr.upper = cyr.lower;
  auto named = db->seek(*def, *byName, cyr);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(std::get<std::int32_t>((*db->readRow(*def, named[0]))[0]), 2);
}

TEST_F(WriterRoundTrip, ConstraintsAreRefusedAndLeaveNoTrace) {
  auto db = Database::Open(file, {});
  auto dup = writertest::EveryTypeRow(1);
  EXPECT_THROW(db->insert(u"Everything", dup), ConstraintError);  // Name is unique
  auto noName = writertest::EveryTypeRow(1000);
  noName[1] = std::monostate{};
  EXPECT_THROW(db->insert(u"Everything", noName), ConstraintError);  // required
  auto tooLong = writertest::EveryTypeRow(1001);
  tooLong[1] = std::u16string(51, u'x');
  EXPECT_THROW(db->insert(u"Everything", tooLong), ConstraintError);
  // A violation in the middle of a group of rows undoes the group.
  db->begin();
  // The inner level holds one good row, 2000, and then row 3, whose name SetUp already stored.
  // Rolling it back must drop row 2000 as well, leaving the outer commit nothing to add.
  db->begin();
  db->insert(u"Everything", writertest::EveryTypeRow(2000));
  EXPECT_THROW(db->insert(u"Everything", writertest::EveryTypeRow(3)), ConstraintError);
  db->rollback();
  db->commit();
  EXPECT_EQ(writertest::ReadAll(*db, u"Everything").size(), std::size_t(rowsWritten));
  // The stored row count must return to 60 along with the rows.
  EXPECT_EQ(db->table(u"Everything")->rowCount, unsigned(rowsWritten));
}

TEST_F(WriterRoundTrip, MdbtoolsReadsTheSameRows) {
  TABULON_REQUIRE_PROGRAM("mdb-export");
  auto schema = RunCommand("mdb-schema " + Shell(file) + " 2>&1");
  EXPECT_NE(schema.out.find("Everything"), std::string::npos) << schema.out;
  // Hex output keeps line breaks inside binary values from splitting a row, so lines can be
  // counted as rows.
  auto r = RunCommand("mdb-export -b hex -d '|' -q '' " + Shell(file) + " Everything");
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), std::size_t(rowsWritten + 1));
  EXPECT_EQ(lines[0].substr(0, 12), "ID|Name|Flag");
  EXPECT_EQ(lines[2].rfind("2|Строка B1|0|1|-99|1.25", 0), 0u) << lines[2];
  EXPECT_NE(lines[6].find(std::string(9000, 'f')), std::string::npos) << "memo over 4 KB in a page chain";
}

TEST_F(WriterRoundTrip, MdbReaderReadsTheSameRows) {
  TABULON_REQUIRE_PROGRAM("node");
  auto nodeDir = testsupport::SourceDir() / "tests/node";
  if (!std::filesystem::exists(nodeDir / "node_modules/mdb-reader")) GTEST_SKIP() << "npm install in tests/node first";
  // Error output is merged in so that a failing script explains itself in the assertion message.
  auto r = RunCommand("node " + Shell(nodeDir / "read_mdb.mjs") + " " + Shell(file) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("TABLE Everything"), std::string::npos);
  EXPECT_NE(r.out.find("\tСтрока B1\t"), std::string::npos) << r.out.substr(0, 500);
  EXPECT_NE(r.out.find(std::string(9000, 'f')), std::string::npos);
  std::size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  // 60 rows plus two further lines, one of them the TABLE line.
  EXPECT_EQ(lines, std::size_t(rowsWritten + 2));
}

}  // namespace
