// Access 2007-2019 (ACE) files: every table of every fixture of ace/ read as mdbtools and
// mdb-reader read it, the kinds ACE added, seeks against scans.
//
// Where the independent readers fall short, on purpose:
// - mdbtools reads no Large Number, Date/Time Extended or complex column (it prints
//   nothing or the key into the hidden table) and takes a calculated column's stored
//   header for its value: those columns are left out of the comparison with mdb-export.
//   It also writes "??" for a character outside the Basic Multilingual Plane, an empty
//   Binary value as null and every date before 1900 as "1900-01-00 00:00:00": our side is
//   brought to those forms for it, and mdb-reader checks the true values.
// - The row count a table definition keeps can lag behind its rows (calcFieldTestV2010
//   counts 3 for the 4 rows both readers read): rows are compared, not that count.
// - mdb-reader reads Large Number, Date/Time Extended (as "yyyy.mm.dd hh:nn:ss.fffffffff")
//   and attachments (tests/node/read_mdb.mjs prints their file names), but gives up on a
//   table with multi-value or version-history columns and misreads calculated columns.
//   The columns it reads are compared with it; complex and calculated values are checked
//   against the values Access stored (the ones Jackcess's tests record for these files).
// - Encrypted files (passwordV2010, agileEncryptedV2010) need their password, and mdbtools
//   cannot decrypt them: encrypted_file_test.cpp compares them with mdb-reader.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "jet/database.h"
#include "tests/jet/ace_oracles.h"
#include "tests/jet/mdb_export_oracle.h"
#include "tests/jet/seek_scan_check.h"
#include "tests/jet/reader_support.h"

namespace {

using namespace readertest;

TEST(AceReader, EveryTableMatchesMdbExport) {
  TABULON_REQUIRE_PROGRAM("mdb-export");
  const auto fixtures = testsupport::AceFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no ace fixtures (set TABULON_FIXTURES)";
  int tables = 0;
  for (const auto& file : fixtures) {
    if (Encrypted(file)) continue;
    SCOPED_TRACE(file.filename().string());
    tables += ExpectTablesMatchMdbExport(file);
  }
  EXPECT_GT(tables, 20);
}

TEST(AceReader, NewKindsAndTextMatchMdbReader) {
  TABULON_REQUIRE_MDB_READER();
  const auto fixtures = testsupport::AceFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no ace fixtures (set TABULON_FIXTURES)";
  std::set<std::string> kindsCompared;
  for (const auto& file : fixtures) {
    if (Encrypted(file)) continue;
    SCOPED_TRACE(file.filename().string());
    ExpectTablesMatchMdbReader(file, kindsCompared);
  }
  for (const char* kind : {"BigInt", "DateTimeExtended", "Attachment", "Text", "Memo", "DateTime", "Binary"})
    EXPECT_TRUE(kindsCompared.count(kind)) << kind;
}

// The COLUMNS kinds and values Access stored for complex and calculated columns.
TEST(AceReader, ComplexAndCalculatedColumnsReadAsAccessStoredThem) {
  struct Case {
    const char* file;
    const char* table;
    std::string columns;             // COLUMNS line without "COLUMNS\t"
    std::vector<std::string> rows;   // dump lines in storage order
  };
  const std::string complexColumns =
      "id:Text\tVersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880:VersionHistory\tmemo-data:Memo\t"
      "append-memo-data:Memo\tmulti-value-data:MultiValue\tattach-data:Attachment";
  const std::vector<std::string> complexRows = {
      "row1\t\\N\t\\N\t\\N\t\\N\t\\N",
      "row2\trow2-memo\trow2-memo\trow2-memo\tvalue1; value4\ttest_data.txt; test_data2.txt",
      "row3\trow3-memo; row3-memo-revised; row3-memo-again\trow3-memo\trow3-memo-again\tvalue1; value2; value3; value4\t\\N",
      "row4\trow4-memo\trow4-memo\trow4-memo\t\\N\ttest_data2.txt"};
  const std::vector<Case> cases = {
      {"ace/complexDataTestV2007.accdb", "Table1", complexColumns, complexRows},
      {"ace/complexDataTestV2010.accdb", "Table1", complexColumns, complexRows},
      {"ace/calcFieldTestV2010.accdb", "Table1",
       "ID:Long\tFirstName:Text\tLastName:Text\tLastFirst:Calculated(Text)\tCity:Text\tLastFirstLen:Calculated(Long)\t"
       "Salary:Currency\tMonthlySalary:Calculated(Currency)\tIsRich:Calculated(Boolean)\tAllNames:Calculated(Memo)\t"
       "WeeklySalary:Calculated(Numeric)\tSalaryTest:Calculated(Currency)\tBoolTest:Calculated(Boolean)\t"
       "Popularity:Numeric\tDecimalTest:Calculated(Numeric)\tFloatTest:Calculated(Single)\tBigNumTest:Calculated(Numeric)",
       {"1\tBruce\tWayne\tWayne, Bruce\tGotham\t12\t1000000\t83333.3333\t1\tWayne, Bruce=Wayne, Bruce\t"
        "19230.7692307692\t1000000\t1\t50.325\t50.325\t2583.2092\t56505085819.42479129657228018",
        "2\tBart\tSimpson\tSimpson, Bart\tSpringfield\t13\t-1\t-0.0833\t0\tSimpson, Bart=Simpson, Bart\t"
        "-0.0192307692307692\t-1\t1\t-36.2222\t-36.2222\t0.0035889593\t-0.0784734499180612994241100748"}},
      {"ace/bigintV2016.accdb", "Table", "ID:Long\tNumeric:BigInt", {"1\t42"}},
      {"ace/extDateTestV2019.accdb", "Table1",
       "ID:Long\tField1:Text\tDateExt:DateTimeExtended\tDateNormal:DateTime\tDateExtStr:Text\t"
       "DateNormalCalc:Calculated(DateTime)",
       {"1\trow1\t2020-06-17 00:00:00\t2020-06-17 00:00:00\t6/17/2020\t2020-06-17 00:00:00"}},
  };
  int checked = 0;
  for (const auto& c : cases) {
    const auto file = testsupport::Fixture(c.file);
    if (!file) continue;
    SCOPED_TRACE(c.file);
    const auto db = OpenFixture(*file);
    const auto table = db->table(jet::FromUtf8(c.table));
    std::string columns;
    jet::AppendDumpColumnsLine(columns, *table);
    EXPECT_EQ(columns, "COLUMNS\t" + c.columns + "\n");
    for (const auto& column : table->columns)
      if (column.type == jet::ColumnType::Complex) EXPECT_FALSE(column.autoNumber) << "its hidden key is numbered, not a value";
    const auto lines = DumpLines(*db, *table);
    ASSERT_GE(lines.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(lines[i], c.rows[i]);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no ace fixtures (set TABULON_FIXTURES)";
}

TEST(AceReader, FractionsOfDateTimeExtendedAndTextOutsideTheBmp) {
  TABULON_REQUIRE_FIXTURE(dates, "ace/extDateTestV2019.accdb");
  TABULON_REQUIRE_FIXTURE(emoticons, "ace/testEmoticonsV2010.accdb");
  const auto db = OpenFixture(dates);
  const auto lines = DumpLines(*db, *db->table(u"Table1"));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(SplitFields(lines[5])[2], "2021-06-14 22:45:12.3456789");
  EXPECT_EQ(SplitFields(lines[7])[2], "0100-06-14 12:45:00.1234567");
  const auto text = OpenFixture(emoticons);
  const auto rows = DumpLines(*text, *text->table(u"data"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "128512\ta\xF0\x9F\x98\x80" "a");  // U+1F600 as a surrogate pair in the file
}

// Every index of every ACE fixture: seeks against scans (tests/jet/seek_scan_check.h).
TEST(AceReader, SeeksEqualScansOnEveryIndex) {
  const auto fixtures = testsupport::AceFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no ace fixtures (set TABULON_FIXTURES)";
  int indexes = 0;
  for (const auto& file : fixtures) {
    if (Encrypted(file)) continue;
    SCOPED_TRACE(file.filename().string());
    indexes += ExpectSeeksEqualScans(*OpenFixture(file));
  }
  EXPECT_GT(indexes, 10);
}

// Kinds no fixture holds: a hyperlink memo, a complex column whose hidden tables are missing.
TEST(AceReader, KindNamesOfTheColumnsLine) {
  struct Case {
    jet::ColumnType type;
    std::uint8_t storedType;
    bool hyperlink, calculated;
    const char* kind;
  };
  using T = jet::ColumnType;
  for (const Case& c : {Case{T::Memo, 0x0C, true, false, "Hyperlink"}, Case{T::Text, 0x0A, true, false, "Text"},
                        Case{T::Complex, 0x12, false, false, "Complex"}, Case{T::Binary, 0x09, false, false, "Binary"},
                        Case{T::Binary, 0x46, false, false, "Unsupported"},
                        Case{T::Memo, 0x0C, true, true, "Calculated(Memo)"}}) {
    jet::ColumnDef column;
    column.type = c.type;
    column.storedType = c.storedType;
    column.hyperlink = c.hyperlink;
    column.calculated = c.calculated;
    EXPECT_EQ(jet::ColumnKindName(column), c.kind);
  }
}

TEST(AceReader, LinkedTablesAreListedAsLinks) {
  TABULON_REQUIRE_FIXTURE(file, "ace/linkerTestV2007.accdb");
  const auto db = OpenFixture(file);
  const auto& catalog = db->catalog();
  const auto link = std::find_if(catalog.begin(), catalog.end(), [](const jet::CatalogEntry& e) { return e.name == u"Table2"; });
  ASSERT_NE(link, catalog.end());
  EXPECT_EQ(link->kind, jet::ObjectKind::LinkedTable);
  EXPECT_EQ(link->database, u"Z:\\jackcess_test\\linkeeTest.accdb");
  EXPECT_EQ(link->foreignName, u"Table1");
  EXPECT_FALSE(db->hasTable(u"Table2"));  // no definition here: its rows live in the other file
}


}  // namespace
