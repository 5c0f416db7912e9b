// Columns of the kinds newer Access files add, made by the writer: Large Number (Access
// 2016 files on) and Date/Time Extended (Access 2019 files on), through DDL and the
// definition the copy of a table uses; rows at the edges of their ranges, indexes over
// them, read back by our checker and by mdb-reader. mdbtools does not read either kind
// (it shows them as unknown types), so it is not asked. Older files refuse them.
#include <limits>

#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/sql/engine.h"
#include "jet/write/ace_values.h"
#include "tests/jet/ace_oracles.h"
#include "tests/jet/reader_support.h"
#include "tests/jet/seek_scan_check.h"
#include "tests/jet/writer_support.h"

namespace {

using namespace readertest;

jet::NewColumn Kind(std::u16string name, jet::ColumnType type) {
  jet::NewColumn c;
  c.name = std::move(name);
  c.type = type;
  return c;
}

bool HaveMdbReader() {
  return testsupport::HaveProgram("node") &&
         std::filesystem::exists(testsupport::SourceDir() / "tests/node/node_modules/mdb-reader");
}

// An Access 2019 file (a copy of the fixture Access wrote) takes a table of both kinds
// by DDL and by definition, with indexes, and rows at the ends of both ranges.
TEST(AceKinds, LargeNumberAndExtendedDateColumnsTakeRowsAtTheirLimits) {
  TABULON_REQUIRE_FIXTURE(fixture, "ace/extDateTestV2019.accdb");
  testsupport::TempDir dir;
  const auto file = dir.copy(fixture);
  const std::vector<std::pair<std::int64_t, std::u16string>> values = {
      {std::numeric_limits<std::int64_t>::min(), u"0001-01-01 00:00:00"},
      {std::numeric_limits<std::int64_t>::max(), u"9999-12-31 23:59:59.9999999"},
      {0, u"1899-12-30 00:00:00"},
      {-1, u"1582-10-04 12:00:00.0000001"},
      {4294967296, u"2038-01-19 03:14:08.5"},
  };
  {
    auto db = jet::Database::Open(file, {});
    jet::sql::Engine engine(*db);
    engine.execute(u"CREATE TABLE Measures (ID COUNTER PRIMARY KEY, Amount BIGINT NOT NULL, Label TEXT(40))");
    engine.execute(u"CREATE INDEX ByAmount ON Measures (Amount DESC)");
    db->addColumn(u"Measures", Kind(u"Taken", jet::ColumnType::ExtendedDateTime));
    db->createIndex(u"Measures", jet::NewIndex{u"ByTaken", {{u"Taken", true}}});
    db->begin();
    int i = 0;
    for (const auto& [amount, taken] : values)
      db->insert(u"Measures", {std::monostate{}, jet::write::BigIntValue(amount), u"Größe 大小 حجم " + std::u16string(1, char16_t(u'A' + i++)), taken});
    const jet::RowId last = db->insert(u"Measures", {std::monostate{}, jet::write::BigIntValue(7), u"🙂 changed", std::monostate{}});
    db->commit();
    auto changed = writertest::ReadAll(*db, u"Measures").back();
    changed[1] = jet::write::BigIntValue(-7);
    changed[3] = jet::DateTime{45000.5};
    db->update(u"Measures", last, changed);

    const auto table = db->table(u"Measures");
    EXPECT_EQ(jet::ColumnKindName(table->columns[1]), "BigInt");
    EXPECT_EQ(jet::ColumnKindName(table->columns[3]), "DateTimeExtended");
    const auto rows = writertest::ReadAll(*db, u"Measures");
    ASSERT_EQ(rows.size(), values.size() + 1);
    for (std::size_t k = 0; k < values.size(); ++k) {
      EXPECT_EQ(rows[k][1], jet::Value(jet::write::BigIntValue(values[k].first))) << k;
      EXPECT_EQ(rows[k][3], jet::Value(values[k].second)) << k;
    }
    EXPECT_EQ(rows.back()[3], jet::Value(std::u16string(u"2023-03-15 12:00:00")));
    EXPECT_GE(ExpectSeeksEqualScans(*db), 3);

    // Beyond the ranges: refused, the table as it was.
    for (const auto& bad : std::vector<std::vector<jet::Value>>{
             {std::monostate{}, 9.3e18, u"", std::monostate{}},
             {std::monostate{}, jet::write::BigIntValue(1), u"", std::u16string(u"10000-01-01 00:00:00")},
             {std::monostate{}, jet::write::BigIntValue(1), u"", std::u16string(u"yesterday")}}) {
      EXPECT_THROW(db->insert(u"Measures", bad), jet::Error);
    }
    EXPECT_EQ(writertest::ReadAll(*db, u"Measures").size(), values.size() + 1);
  }
  writertest::ExpectClean(file);
  if (!HaveMdbReader()) GTEST_SKIP() << "mdb-reader is not installed (scripts/install-deps.sh)";
  std::set<std::string> kinds;
  ExpectTablesMatchMdbReader(file, kinds);
  EXPECT_TRUE(kinds.count("BigInt") && kinds.count("DateTimeExtended"));
}

// Each kind needs the format that brought it; complex columns are not made at all. The
// message names the column, its table and the formats.
TEST(AceKinds, OlderFilesRefuseTheNewerKinds) {
  struct Case {
    const char* fixture;
    jet::ColumnType type;
    const char* expected;  // empty: the column is made
    const char16_t* expression = nullptr;  // a calculated column's
  };
  const Case cases[] = {
      {"jet4/indexTestV2000.mdb", jet::ColumnType::BigInt, "needs a file of Access 2016 (ACE 16) or later; this one is Access 2000-2003 (Jet 4)"},
      {"jet4/indexTestV2000.mdb", jet::ColumnType::ExtendedDateTime, "needs a file of Access 2019"},
      {"ace/testV2010.accdb", jet::ColumnType::BigInt, "needs a file of Access 2016"},
      {"ace/bigintV2016.accdb", jet::ColumnType::BigInt, ""},
      {"ace/bigintV2016.accdb", jet::ColumnType::ExtendedDateTime, "needs a file of Access 2019"},
      {"ace/extDateTestV2019.accdb", jet::ColumnType::Complex, "is a complex column"},
      {"ace/testV2007.accdb", jet::ColumnType::Long, "calculated columns need a file of Access 2010", u"[N] + 1"},
      {"ace/testV2010.accdb", jet::ColumnType::Long, "", u"[N] + 1"},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + jet::ColumnTypeName(c.type));
    const auto fixture = testsupport::Fixture(c.fixture);
    if (!fixture) GTEST_SKIP() << "fixture missing: " << c.fixture << " (set TABULON_FIXTURES)";
    const auto file = dir.path() / (std::to_string(&c - cases) + fixture->extension().string());
    std::filesystem::copy_file(*fixture, file);
    auto db = jet::Database::Open(file, {});
    std::string message;
    jet::NewColumn kind = Kind(u"Kind", c.type);
    if (c.expression) kind.expression = c.expression;
    try {
      db->createTable(jet::NewTable{u"Newer", {Kind(u"N", jet::ColumnType::Long), kind}, {}});
    } catch (const jet::Error& e) {
      message = e.what();
    }
    if (*c.expected == 0) {
      EXPECT_EQ(message, "");
      EXPECT_TRUE(db->hasTable(u"Newer"));
      EXPECT_EQ(db->table(u"Newer")->columns[1].calculated, c.expression != nullptr);
      if (c.expression) {
        jet::sql::Engine engine(*db);
        engine.execute(u"INSERT INTO Newer (N) VALUES (41)");
        EXPECT_EQ(writertest::ReadAll(*db, u"Newer").at(0).at(1), jet::Value(std::int32_t(42)));
        db.reset();
        writertest::ExpectClean(file);
      }
      continue;
    }
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_NE(message.find("\"Kind\" of table \"Newer\""), std::string::npos) << message;
    EXPECT_FALSE(db->hasTable(u"Newer"));
  }
}

}  // namespace
