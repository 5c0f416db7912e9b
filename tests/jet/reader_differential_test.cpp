// What the reader reads equals what mdbtools' mdb-export reads, for every user table of
// every Jet 4 fixture.
//
// Forms are brought together before comparing: numbers are parsed and printed again
// (mdb-export writes Currency with four decimals and may write floats with other
// digits), hex is compared in lower case (mdb-export writes upper case).
//
// Where mdbtools differs from the file, on purpose:
// - Overflow rows: mdb-export does not follow a row's overflow pointer; it meets the
//   moved row later, on the page it was moved to, so its row ORDER differs from the
//   storage order (overflowTestV2000.mdb). Rows are compared as sorted sets, and the
//   storage order of that file is checked on its own below.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/jet/mdb_export_oracle.h"
#include "tests/jet/reader_support.h"

namespace {

using namespace readertest;

TEST(ReaderDifferential, EveryUserTableMatchesMdbExport) {
  TABULON_REQUIRE_PROGRAM("mdb-export");
  const auto fixtures = testsupport::Jet4Fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no jet4 fixtures (set TABULON_FIXTURES)";
  int tables = 0;
  for (const auto& file : fixtures) {
    SCOPED_TRACE(file.filename().string());
    const auto db = OpenFixture(file, FixturePassword(file));
    ExpectTablesOfMdbTables(*db, file);

    for (const auto& name : UserTables(*db)) {
      SCOPED_TRACE(jet::ToUtf8(name));
      const auto table = db->table(name);
      const auto mine = DumpLines(*db, *table);
      EXPECT_EQ(mine.size(), table->rowCount) << "row count of the table definition";
      EXPECT_EQ(Normalise(mine, *table), Normalise(MdbExportLines(file, jet::ToUtf8(name)), *table));
      ++tables;
    }
  }
  EXPECT_GT(tables, 0);
}

TEST(ReaderDifferential, OverflowRowsComeInStorageOrder) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/overflowTestV2000.mdb");
  const auto db = OpenFixture(file);
  const auto lines = DumpLines(*db, *db->table(u"Table1"));
  ASSERT_EQ(lines.size(), 7u);
  // Rows 3 and 5 were moved to other pages; the scan meets them where they were written.
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find("row" + std::to_string(i + 1) + "col"), std::string::npos) << lines[i];
}

}  // namespace
