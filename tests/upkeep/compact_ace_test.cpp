// Compacting every Access 2007-2019 fixture: the copy holds every table with the same
// column kinds (Large Number, Date/Time Extended, calculated columns with their
// expressions) and rows, passes our checker, and mdb-reader reads it as we do (the
// reader tests hold our reading of the sources to mdb-reader's). A file with complex
// columns is refused by compact, naming the column; repair saves the rest of the table
// and says what it lost.
#include <gtest/gtest.h>

#include "jet/write/checker.h"
#include "tests/jet/ace_oracles.h"
#include "tests/jet/writer_support.h"
#include "tests/upkeep/other_readers.h"
#include "tests/upkeep/own_reading.h"
#include "upkeep/compact.h"
#include "upkeep/repair.h"

namespace {

// The first complex column of a user table, as "column C of table T"; empty when none.
std::string FirstComplexColumn(const jet::Database& db) {
  for (const auto& name : readertest::UserTables(db)) {
    const auto table = db.table(name);
    for (const auto& c : table->columns)
      if (c.type == jet::ColumnType::Complex) return "column " + jet::ToUtf8(c.name) + " of table " + jet::ToUtf8(name);
  }
  return {};
}

std::map<std::string, std::string> Expressions(const jet::Database& db) {
  std::map<std::string, std::string> out;
  for (const auto& name : readertest::UserTables(db))
    for (const auto& c : db.table(name)->columns)
      if (c.calculated) {
        const auto e = c.properties.find(u"Expression");
        out[jet::ToUtf8(name) + "." + jet::ToUtf8(c.name)] =
            e == c.properties.end() ? "(none)" : jet::ToUtf8(std::get<std::u16string>(e->second));
      }
  return out;
}

TEST(CompactAce, EveryFixtureIsCarriedWholeOrRefusedNamingTheColumn) {
  const auto fixtures = testsupport::AceFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no ace fixtures (set TABULON_FIXTURES)";
  testsupport::TempDir dir;
  std::set<std::string> kindsCarried, kindsCompared;
  int refused = 0;
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.filename().string());
    const std::u16string password = readertest::Encrypted(fixture) ? u"password" : u"";
    const auto out = dir.path() / fixture.filename();
    const auto source = jet::Database::Open(fixture, {true, password});
    if (const std::string complex = FirstComplexColumn(*source); !complex.empty()) {
      std::string message;
      try {
        upkeep::Compact(fixture, out, password);
      } catch (const jet::Error& e) {
        message = e.what();
      }
      EXPECT_NE(message.find(complex + " is a complex column"), std::string::npos) << message;
      EXPECT_FALSE(std::filesystem::exists(out));
      ++refused;
      continue;
    }
    upkeep::Compact(fixture, out, password);
    for (const auto& problem : jet::write::CheckDatabase(out, password).problems) ADD_FAILURE() << problem;
    EXPECT_EQ(upkeeptest::OwnRows(out, password), upkeeptest::OwnRows(*source));
    const auto copy = jet::Database::Open(out, {true, password});
    EXPECT_EQ(Expressions(*copy), Expressions(*source));
    for (const auto& name : readertest::UserTables(*copy))
      for (const auto& c : copy->table(name)->columns) kindsCarried.insert(jet::ColumnKindName(c));
    if (!password.empty() || !upkeeptest::HaveMdbReader()) continue;
    readertest::ExpectTablesMatchMdbReader(out, kindsCompared);
  }
  EXPECT_EQ(refused, 4);  // attachmentsV2016, complexDataTest (two), unsupportedFieldsTest
  for (const char* kind : {"BigInt", "DateTimeExtended", "Calculated(Numeric)", "Calculated(Memo)", "Calculated(DateTime)"})
    EXPECT_TRUE(kindsCarried.count(kind)) << kind;
  if (upkeeptest::HaveMdbReader()) EXPECT_TRUE(kindsCompared.count("BigInt") && kindsCompared.count("DateTimeExtended"));
}

TEST(CompactAce, RepairSavesTheRestOfATableWithComplexColumnsAndSaysWhatItLost) {
  TABULON_REQUIRE_FIXTURE(fixture, "ace/attachmentsV2016.accdb");
  testsupport::TempDir dir;
  const auto out = dir.path() / "repaired.accdb";
  const auto report = upkeep::Repair(fixture, out, u"");
  std::string lost;
  for (const auto& line : report.notes) lost += line + "\n";
  EXPECT_NE(lost.find("column Attachments of table Table1 is a complex column"), std::string::npos) << lost;
  writertest::ExpectClean(out);
  const auto source = jet::Database::Open(fixture, {true, u""});
  const auto copy = jet::Database::Open(out, {true, u""});
  const auto before = source->table(u"Table1");
  const auto after = copy->table(u"Table1");
  ASSERT_EQ(after->columns.size() + 1, before->columns.size());
  const auto beforeRows = writertest::ReadAll(*source, u"Table1");
  const auto afterRows = writertest::ReadAll(*copy, u"Table1");
  ASSERT_EQ(afterRows.size(), beforeRows.size());
  for (std::size_t r = 0; r < afterRows.size(); ++r)
    for (std::size_t k = 0, j = 0; k < before->columns.size(); ++k) {
      if (before->columns[k].type == jet::ColumnType::Complex) continue;
      EXPECT_EQ(afterRows[r][j++], beforeRows[r][k]) << r << " " << k;
    }
}

}  // namespace
