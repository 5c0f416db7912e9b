// The driver end to end: statements in, .dbf files out, read back by the raw header
// and by an independent dBASE reader (npm dbffile).
#include "dbase/driver.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dbase/error.h"
#include "tests/dbase/dbf_oracle.h"
#include "tests/support/fixtures.h"
#include "text/cp1251.h"

namespace {
namespace fs = std::filesystem;

// Statements are written here in UTF-8 and sent in Windows-1251, as the export sends them.
int Exec(dbase::Driver& driver, const std::string& utf8) { return driver.execute(text::Utf8ToCp1251(utf8)); }

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* kPeople =
    "CREATE TABLE people.dbf ([Фамилия] CHAR, [Born] DATE, [Paid] BIT, [Qty] INTEGER, [Price] FLOAT, "
    "[A very long column name] CHAR, [A very long column name 2] CHAR)";
const char* kPeopleColumns =
    "insert into people.dbf ([Фамилия], [Born], [Paid], [Qty], [Price], [A very long column name], "
    "[A very long column name 2])\r\nvalues ";

TEST(DbaseDriver, WritesRowsThatAnotherReaderReadsBack) {
  testsupport::TempDir dir;
  dbase::Driver driver(dir.path());
  EXPECT_EQ(Exec(driver, kPeople), 0);
  const fs::path file = dir.path() / "people.dbf";
  const std::string longText(254, 'y');
  const std::string rows[] = {
      "('О''Нил Пётр', '01.02.1990', True, -42, 9.5, 'x', NULL)",
      "('  lead', '1999-12-31 23:59:59', False, 0, 0.30000000000000004, '" + longText + "', '')",
      "(NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
      "('a''''b', '5.6.2024 10:00', 'True', 99999999999, -1.7976931348623157e308, 'Ёё', 'end  ')",
      "('', '', False, -9999999999, 1e-7, '\t', 'z')",
  };
  std::uint32_t count = 0;
  for (const auto& values : rows) {
    EXPECT_EQ(Exec(driver, kPeopleColumns + values), 1);
    const auto header = dbftest::ReadRawHeader(file);
    EXPECT_EQ(header.recordCount, ++count) << "count on disk right after the insert";
    EXPECT_TRUE(header.endMarkLast);
  }
  // A subset of the columns, in another order; the others stay blank.
  Exec(driver, "insert into people.dbf ([Qty], [Фамилия]) values (7, 'z')");
  Exec(driver, "insert into people.dbf values ('all', '29.02.2000', false, 1, -2.5, 'b', 'c')");

  const auto header = dbftest::ReadRawHeader(file);
  EXPECT_EQ(header.version, 0x03);
  EXPECT_EQ(header.languageDriver, 0xC9);
  EXPECT_EQ(header.headerSize, 32 + 7 * 32 + 1);
  EXPECT_EQ(header.recordSize, 1 + 254 + 8 + 1 + 11 + 20 + 254 + 254);
  EXPECT_EQ(header.recordCount, 7u);
  EXPECT_TRUE(header.terminatorInPlace);
  EXPECT_TRUE(header.endMarkLast);

  DBF_READ_OR_SKIP(read, file);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.fieldsLine,
            "FIELDS\tФамилия:C:254:0\tBorn:D:8:0\tPaid:L:1:0\tQty:N:11:0\tPrice:F:20:6\t"
            "A_very_lon:C:254:0\tA_very_lo1:C:254:0");
  EXPECT_EQ(read.count, 7u);
  const std::vector<std::string> expected = {
      "О'Нил Пётр\t1990-02-01\ttrue\t-42\t9.5\tx\t",
      "  lead\t1999-12-31\tfalse\t0\t0.30000000000000004\t" + longText + "\t",
      "\t\\N\t\\N\t\\N\t\\N\t\t",
      "a''b\t2024-06-05\ttrue\t99999999999\t-1.797693134862e+308\tЁё\tend",
      "\t\\N\tfalse\t-9999999999\t1e-7\t\\t\tz",
      "z\t\\N\t\\N\t7\t\\N\t\t",
      "all\t2000-02-29\tfalse\t1\t-2.5\tb\tc",
  };
  EXPECT_EQ(read.records, expected);
}

TEST(DbaseDriver, RefusedStatementLeavesValidFileWithEarlierRows) {
  struct Case { const char* why; std::string statement; };
  const std::string into = "insert into t.dbf ([Name], [Born], [Paid], [Qty], [Price]) values ";
  const Case cases[] = {
      {"text of 255 characters", into + "('" + std::string(255, 'x') + "', NULL, NULL, NULL, NULL)"},
      {"12 digits in INTEGER", into + "('a', NULL, NULL, 100000000000, NULL)"},
      {"fraction in INTEGER", into + "('a', NULL, NULL, 1.5, NULL)"},
      {"text in INTEGER", into + "('a', NULL, NULL, 'many', NULL)"},
      {"no such day", into + "('a', '31.02.2021', NULL, NULL, NULL)"},
      {"no such month", into + "('a', '2020-13-01', NULL, NULL, NULL)"},
      {"number as date", into + "('a', 20200101, NULL, NULL, NULL)"},
      {"text in BIT", into + "('a', NULL, 'maybe', NULL, NULL)"},
      {"2 in BIT", into + "('a', NULL, 2, NULL, NULL)"},
      {"text in FLOAT", into + "('a', NULL, NULL, NULL, 'abc')"},
      {"FLOAT overflow", into + "('a', NULL, NULL, NULL, 1e999)"},
      {"unknown column", "insert into t.dbf ([Nope]) values (1)"},
      {"column twice", "insert into t.dbf ([Qty], [qty]) values (1, 2)"},
      {"too few values", into + "('a', NULL)"},
      {"too many values", "insert into t.dbf values ('a', NULL, NULL, 1, 2, 3)"},
      {"no closing parenthesis", into + "('a', NULL, NULL, NULL, NULL"},
      {"unterminated literal", into + "('a, NULL, NULL, NULL, NULL)"},
      {"word as value", into + "(a, NULL, NULL, NULL, NULL)"},
      {"missing INTO", "insert t.dbf values ('a', NULL, NULL, NULL, NULL)"},
      {"trailing text", into + "('a', NULL, NULL, NULL, NULL) x"},
      {"other statement", "DROP TABLE t.dbf"},
      {"no such table", "insert into other.dbf values (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    testsupport::TempDir dir;
    dbase::Driver driver(dir.path());
    Exec(driver, "CREATE TABLE t.dbf ([Name] CHAR, [Born] DATE, [Paid] BIT, [Qty] INTEGER, [Price] FLOAT)");
    Exec(driver, into + "('first', '01.01.2001', True, 1, 1.5)");
    EXPECT_THROW(Exec(driver, c.statement), dbase::Error);
    Exec(driver, into + "('third', NULL, False, 3, NULL)");  // the driver goes on after an error
    const auto header = dbftest::ReadRawHeader(dir.path() / "t.dbf");
    EXPECT_EQ(header.recordCount, 2u);
    EXPECT_TRUE(header.endMarkLast);
  }
  // One of them through the independent reader too.
  testsupport::TempDir dir;
  dbase::Driver driver(dir.path());
  Exec(driver, "CREATE TABLE t.dbf ([Name] CHAR, [Born] DATE, [Paid] BIT, [Qty] INTEGER, [Price] FLOAT)");
  Exec(driver, into + "('first', '01.01.2001', True, 1, 1.5)");
  EXPECT_THROW(Exec(driver, into + "('a', NULL, NULL, 1, 'x')"), dbase::Error);
  DBF_READ_OR_SKIP(read, dir.path() / "t.dbf");
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.records, std::vector<std::string>{"first\t2001-01-01\ttrue\t1\t1.5"});
}

TEST(DbaseDriver, ErrorMessagesNameTheProblem) {
  testsupport::TempDir dir;
  dbase::Driver driver(dir.path());
  Exec(driver, "CREATE TABLE t.dbf ([Имя] CHAR, [Qty] INTEGER)");
  auto message = [&](const std::string& sql) -> std::string {
    try {
      Exec(driver, sql);
    } catch (const dbase::Error& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message("insert into t.dbf ([Имя]) values ('" + std::string(300, 'x') + "')"),
            "dBASE: column \"Имя\": the text has 300 characters, more than the column's 254");
  EXPECT_EQ(message("insert into t.dbf ([Qty]) values (123456789012)"),
            "dBASE: column \"Qty\": \"123456789012\" does not fit the column's 11 digits");
  EXPECT_EQ(message("insert into t.dbf ([Wer]) values (1)"), "dBASE: the table has no column \"Wer\"");
  EXPECT_EQ(message("insert into t.dbf ([Qty]) values (1, 2)"), "dBASE: 2 values given for 1 columns");
  EXPECT_EQ(message("insert into t.dbf ([Qty]) vals (1)"),
            "dBASE: cannot parse the statement: expected VALUES, found \"vals\" (at character 27)");
  EXPECT_EQ(message("CREATE TABLE t.dbf ([a] CHAR)"), "dBASE: the table file t.dbf already exists");
}

TEST(DbaseDriver, CreateRefusesExistingFileAndLeavesIt) {
  testsupport::TempDir dir;
  dbase::Driver driver(dir.path());
  Exec(driver, "CREATE TABLE t.dbf ([a] CHAR)");
  Exec(driver, "insert into t.dbf ([a]) values ('kept')");
  const std::string before = FileBytes(dir.path() / "t.dbf");
  EXPECT_THROW(Exec(driver, "CREATE TABLE t.dbf ([b] INTEGER)"), dbase::Error);
  EXPECT_THROW(Exec(driver, "CREATE TABLE t ([b] INTEGER)"), dbase::Error);
  EXPECT_EQ(FileBytes(dir.path() / "t.dbf"), before);
  Exec(driver, "insert into t.dbf ([a]) values ('more')");  // the open table still works
  EXPECT_EQ(dbftest::ReadRawHeader(dir.path() / "t.dbf").recordCount, 2u);
}

TEST(DbaseDriver, TableNamesAreFileNamesInTheFolder) {
  struct Case { std::string name; std::string file; };
  const Case cases[] = {
      {"data.dbf", "data.dbf"},
      {"my_file.dbf", "my_file.dbf"},
      {"data", "data.dbf"},
      {"\"my file.dbf\"", "my file.dbf"},
      {"[x y.dbf]", "x y.dbf"},
      {"`z`", "z.dbf"},
      {"\"q\"\"uote.dbf\"", "q\"uote.dbf"},
      {"[it's.dbf]", "it's.dbf"},
      {"отчёт.dbf", "отчёт.dbf"},
      {"\"a;b.txt\"", "a;b.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    dbase::Driver driver(dir.path());
    Exec(driver, "CREATE TABLE " + c.name + " ([a] CHAR)");
    Exec(driver, "insert into " + c.name + " ([a]) values ('v')");
    EXPECT_EQ(dbftest::ReadRawHeader(dir.path() / c.file).recordCount, 1u);
  }
  testsupport::TempDir dir;
  fs::create_directory(dir.path() / "inner");
  dbase::Driver driver(dir.path() / "inner");
  for (std::string name : {"\"../evil.dbf\"", "\"a/b.dbf\"", "[..]", "\".\"", "\"a\\b.dbf\"", "\"\"", "\"/tmp/x.dbf\""}) {
    EXPECT_THROW(Exec(driver, "CREATE TABLE " + name + " ([a] CHAR)"), dbase::Error) << name;
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "inner"));
  EXPECT_FALSE(fs::exists(dir.path() / "evil.dbf"));
  EXPECT_THROW(dbase::Driver(dir.path() / "missing"), dbase::Error);
}

TEST(DbaseDriver, AcceptsAnyWhitespaceAndLetterCase) {
  testsupport::TempDir dir;
  dbase::Driver driver(dir.path());
  Exec(driver, "  create\ttable\r\n t.dbf([a]  char ,\n\"b\" integer,`c` Float , d bit, [e] char(10));");
  Exec(driver, "INSERT\r\nINTO t.dbf([a],[b], c ,[D], [e])\r\nVALUES('x',+5,-.5,TRUE,'ten chars!');");
  Exec(driver, "insert into t.dbf values ( 'y' , -0 , 2.5E+3 , fAlSe , NULL )");
  DBF_READ_OR_SKIP(read, dir.path() / "t.dbf");
  EXPECT_EQ(read.fieldsLine, "FIELDS\ta:C:254:0\tb:N:11:0\tc:F:20:6\td:L:1:0\te:C:10:0");
  EXPECT_EQ(read.records, (std::vector<std::string>{"x\t5\t-0.5\ttrue\tten chars!", "y\t0\t2500\tfalse\t"}));
}

TEST(DbaseDriver, FieldNamesAreCutAndKeptUnique) {
  testsupport::TempDir dir;
  dbase::Driver driver(dir.path());
  Exec(driver,
      "CREATE TABLE n.dbf ([Customer Name] CHAR, [Customer Number] INTEGER, [CUSTOMER_N] CHAR, "
      "[Наименование товара] CHAR, [x] CHAR, [Customer Nickname] CHAR)");
  Exec(driver, "insert into n.dbf ([Customer Number], [Наименование товара], [CUSTOMER_N], [Customer Nickname]) "
              "values (12, 'стол', 'c', 'nick')");
  const auto header = dbftest::ReadRawHeader(dir.path() / "n.dbf");
  EXPECT_EQ(header.recordCount, 1u);
  DBF_READ_OR_SKIP(read, dir.path() / "n.dbf");
  EXPECT_EQ(read.fieldsLine,
            "FIELDS\tCustomer_N:C:254:0\tCustomer_1:N:11:0\tCUSTOMER_2:C:254:0\tНаименован:C:254:0\tx:C:254:0\t"
            "Customer_3:C:254:0");
  EXPECT_EQ(read.records, std::vector<std::string>{"\t12\tc\tстол\t\tnick"});
}

TEST(DbaseDriver, AppendsToATableWrittenEarlier) {
  testsupport::TempDir dir;
  {
    dbase::Driver first(dir.path());
    Exec(first, "CREATE TABLE t.dbf ([Long column name] CHAR, [n] INTEGER)");
    Exec(first, "insert into t.dbf ([Long column name], [n]) values ('one', 1)");
  }
  dbase::Driver second(dir.path());
  // The column is found by its stored name, and by the name it was created with.
  Exec(second, "insert into t.dbf ([Long_colum], [n]) values ('two', 2)");
  Exec(second, "insert into t.dbf ([Long column name], [N]) values ('three', 3)");
  EXPECT_THROW(Exec(second, "CREATE TABLE t ([a] CHAR)"), dbase::Error);
  DBF_READ_OR_SKIP(read, dir.path() / "t.dbf");
  EXPECT_EQ(read.records, (std::vector<std::string>{"one\t1", "two\t2", "three\t3"}));
}

TEST(DbaseDriver, RefusesFilesItCannotAppendTo) {
  testsupport::TempDir dir;
  {
    std::ofstream junk(dir.path() / "junk.dbf", std::ios::binary);
    junk << "this is not a table at all, just some text that is long enough";
  }
  std::ofstream(dir.path() / "short.dbf", std::ios::binary) << "\x03";
  dbase::Driver driver(dir.path());
  EXPECT_THROW(Exec(driver, "insert into junk.dbf values (1)"), dbase::Error);
  EXPECT_THROW(Exec(driver, "insert into short.dbf values (1)"), dbase::Error);
  // A table whose file lost records at the end.
  Exec(driver, "CREATE TABLE cut.dbf ([a] CHAR)");
  Exec(driver, "insert into cut.dbf values ('x')");
  driver.closeTables();
  fs::resize_file(dir.path() / "cut.dbf", 32 + 32 + 1 + 100);
  EXPECT_THROW(Exec(driver, "insert into cut.dbf values ('y')"), dbase::Error);
}

TEST(DbaseDriver, CreateChecksColumns) {
  testsupport::TempDir dir;
  dbase::Driver driver(dir.path());
  EXPECT_THROW(Exec(driver, "CREATE TABLE a.dbf ([x] CHAR, [X] INTEGER)"), dbase::Error);  // twice
  EXPECT_THROW(Exec(driver, "CREATE TABLE a.dbf ([x])"), dbase::Error);                    // no type
  EXPECT_THROW(Exec(driver, "CREATE TABLE a.dbf ([x] MONEY)"), dbase::Error);
  EXPECT_THROW(Exec(driver, "CREATE TABLE a.dbf ([x] CHAR(255))"), dbase::Error);
  EXPECT_THROW(Exec(driver, "CREATE TABLE a.dbf ()"), dbase::Error);
  std::string columns;
  for (int i = 0; i < 256; ++i) columns += (i ? ", [c" : "[c") + std::to_string(i) + "] CHAR";
  EXPECT_THROW(Exec(driver, "CREATE TABLE a.dbf (" + columns + ")"), dbase::Error);  // 256 fields
  EXPECT_FALSE(fs::exists(dir.path() / "a.dbf"));
}

}  // namespace
