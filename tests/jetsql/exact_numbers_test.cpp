// Decimal and Currency through the SQL engine on a database the test makes: values at
// the edges of precision and scale stored and read back exactly (by us and by
// mdb-reader), overflow refused naming the column, exact arithmetic, comparison,
// Sum/Avg, CDec and CCur.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jet/sql/sql_error.h"
#include "sql_test_util.h"
#include "tests/support/fixtures.h"

using namespace jetsqltest;

namespace {

class ExactNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.path() / "numbers.mdb";
    try {
      jet::Database::Create(file_);
    } catch (const jet::ReadOnlyError& e) {
      GTEST_SKIP() << "the storage engine cannot create databases: " << e.what();
    }
    db_ = jet::Database::Open(file_, {});
    engine_ = std::make_unique<jet::sql::Engine>(*db_);
    exec("CREATE TABLE d (k LONG PRIMARY KEY, wide DECIMAL(28,6), whole DECIMAL(28,0), tiny DECIMAL(28,28), "
         "money CURRENCY, small DECIMAL(5,2))");
  }

  std::int64_t exec(const std::string& sql) { return engine_->execute(U(sql)); }
  std::string rows(const std::string& sql) { return Rows(*engine_, sql); }
  std::string error(const std::string& sql) {
    try {
      exec(sql);
    } catch (const jet::Error& e) {
      return e.what();
    }
    return "(no error)";
  }

  testsupport::TempDir dir_;
  std::filesystem::path file_;
  std::unique_ptr<jet::Database> db_;
  std::unique_ptr<jet::sql::Engine> engine_;
};

// Values at the edges: each stored and read back as written.
const struct Edge {
  const char* column;
  const char* value;
} kEdges[] = {
    {"wide", "12345678901234.123456"},
    {"wide", "-9223372036854.775807"},
    {"wide", "9223372036854.775808"},
    {"wide", "9999999999999999999999.999999"},
    {"wide", "-0.000001"},
    {"whole", "9223372036854775808"},
    {"whole", "9999999999999999999999999999"},
    {"whole", "-9999999999999999999999999999"},
    {"tiny", "0.9999999999999999999999999999"},
    {"tiny", "-0.0000000000000000000000000001"},
    {"money", "922337203685477.5807"},
    {"money", "-922337203685477.5808"},
    {"money", "0.0001"},
    {"small", "999.99"},
    {"small", "-999.99"},
};

TEST_F(ExactNumbers, EdgesOfPrecisionAndScaleRoundTrip) {
  int k = 0;
  for (const Edge& e : kEdges) {
    SCOPED_TRACE(std::string(e.column) + " = " + e.value);
    ++k;
    EXPECT_EQ(exec("INSERT INTO d (k, " + std::string(e.column) + ") VALUES (" + std::to_string(k) + ", " + e.value + ")"), 1);
    EXPECT_EQ(rows("SELECT " + std::string(e.column) + " FROM d WHERE k = " + std::to_string(k)), e.value);
    // the same value typed as text converts exactly too
    EXPECT_EQ(exec("UPDATE d SET " + std::string(e.column) + " = '" + e.value + "' WHERE k = " + std::to_string(k)), 1);
    EXPECT_EQ(rows("SELECT " + std::string(e.column) + " FROM d WHERE " + e.column + " = " + e.value), e.value);
  }
  // the stored bytes, as the storage engine reads them
  auto cursor = db_->scan(*db_->table(u"d"));
  ASSERT_TRUE(cursor->next());
  ASSERT_EQ(cursor->row()[0], jet::Value(std::int32_t{1}));
  const auto& n = std::get<jet::Numeric>(cursor->row()[1]);
  EXPECT_EQ(n.magnitude, static_cast<unsigned __int128>(12345678901234123456ull));
  EXPECT_EQ(n.scale, 6);
  EXPECT_FALSE(n.negative);
}

TEST_F(ExactNumbers, ValuesThatDoNotFitAreRefusedNamingTheColumn) {
  const struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"INSERT INTO d (k, wide) VALUES (1, 10000000000000000000000)", "column 'wide'"},
      {"INSERT INTO d (k, whole) VALUES (1, '10000000000000000000000000000')", "column 'whole'"},
      {"INSERT INTO d (k, tiny) VALUES (1, 1)", "column 'tiny'"},
      {"INSERT INTO d (k, small) VALUES (1, 1000)", "column 'small'"},
      {"INSERT INTO d (k, small) VALUES (1, -1000.5)", "column 'small'"},
      {"INSERT INTO d (k, money) VALUES (1, CCur('922337203685477.5808'))", "Overflow"},
      {"INSERT INTO d (k, money) VALUES (1, '922337203685477.5808')", "money"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::string message = error(c.sql);
    EXPECT_NE(message.find("Overflow"), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  EXPECT_EQ(rows("SELECT Count(*) FROM d"), "0");  // nothing half-written
  // places past the scale are cut off, as Access stores them
  exec("INSERT INTO d (k, small) VALUES (1, 1.239)");
  EXPECT_EQ(rows("SELECT small FROM d"), "1.23");
}

TEST_F(ExactNumbers, ArithmeticComparisonAndTotalsStayExact) {
  exec("INSERT INTO d (k, wide, whole, money) VALUES (1, 12345678901234.123456, 9223372036854775807, 922337203685476.5)");
  exec("INSERT INTO d (k, wide, whole, money) VALUES (2, 0.000001, 1, 0.0007)");
  exec("INSERT INTO d (k, wide, whole, money) VALUES (3, -0.5, 2, 0.1)");
  exec("CREATE INDEX ixWide ON d (wide)");  // comparisons below may seek these indexes
  exec("CREATE INDEX ixMoney ON d (money)");
  const struct {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT wide + whole FROM d WHERE k = 1", "9223384382533677041.123456"},
      {"SELECT wide * 1000000 FROM d WHERE k = 1", "12345678901234123456"},
      {"SELECT -wide FROM d WHERE k = 1", "-12345678901234.123456"},
      {"SELECT whole + 1 FROM d WHERE k = 1", "9223372036854775808"},
      {"SELECT wide / 3 FROM d WHERE k = 2", "0.0000003333333333333333333333"},
      {"SELECT Sum(wide), Sum(whole) FROM d", "12345678901233.623457\t9223372036854775810"},
      {"SELECT Avg(whole) FROM d", "3074457345618258603.3333333333"},
      {"SELECT Sum(money) FROM d WHERE k > 1", "0.1007"},
      {"SELECT money + money FROM d WHERE k = 2", "0.0014"},
      {"SELECT money * 3 FROM d WHERE k = 3", "0.3"},
      {"SELECT money / 3 FROM d WHERE k = 1", "307445734561825.5"},
      {"SELECT CCur('922337203685477.5807') / 2", "461168601842738.7904"},
      {"SELECT k FROM d WHERE wide > 12345678901234.123455 AND wide < 12345678901234.123457", "1"},
      {"SELECT k FROM d WHERE whole = 9223372036854775807", "1"},
      {"SELECT k FROM d WHERE wide = 12345678901234.123456", "1"},
      {"SELECT k FROM d WHERE wide < 0.0000005 ORDER BY k", "3"},
      {"SELECT k FROM d WHERE wide <= 12345678901234.1234559 ORDER BY k", "2|3"},
      {"SELECT k FROM d WHERE wide > 0.0000009999999 ORDER BY k", "1|2"},
      {"SELECT k FROM d WHERE money = 0.1", "3"},
      {"SELECT k FROM d WHERE money >= CCur(0.0007) AND money < 1 ORDER BY k", "2|3"},
      {"SELECT k FROM d WHERE money = 0.00071", ""},
      {"SELECT k FROM d WHERE whole > 1.5 ORDER BY k", "1|3"},
      {"SELECT k FROM d WHERE money In (0.1, 0.0007) ORDER BY k", "2|3"},
      {"SELECT k FROM d WHERE money In ('0.1', 5) AND whole Not In (1, '9223372036854775807')", "3"},
      {"SELECT k FROM d ORDER BY wide", "3|2|1"},
      {"SELECT k FROM d ORDER BY money DESC", "1|3|2"},
      {"SELECT Max(wide), Min(money) FROM d", "12345678901234.123456\t0.0007"},
      {"SELECT CDec('79228162514264337593543950335') - 1", "79228162514264337593543950334"},
      {"SELECT CDec(1) / 3", "0.3333333333333333333333333333"},
      {"SELECT CCur('922337203685477.5807')", "922337203685477.5807"},
      {"SELECT CCur('922337203685477.5807') - CCur(0.0001)", "922337203685477.5806"},
      {"SELECT CCur(1.23456)", "1.2346"},
      {"SELECT Round(CCur('922337203685477.5807'), 2), Round(CDec('2.5')), Round(CDec('3.5')), Round(money, 3) FROM d WHERE k = 2",
       "922337203685477.58\t2\t4\t0.001"},
      {"SELECT Int(wide), Fix(wide), Abs(wide) FROM d WHERE k = 3", "-1\t0\t0.5"},
      {"SELECT Int(whole + CDec('0.5')), whole + 0.5 FROM d WHERE k = 1", "9223372036854775807\t9223372036854775808"},
      {"SELECT Int(CDec('-7922816251426433759354395033.5'))", "-7922816251426433759354395034"},
      {"SELECT k FROM d WHERE money Between 0 And 0.5 ORDER BY k", "2|3"},
      {"SELECT k FROM d WHERE money Not Between 0.05 And 1 ORDER BY k", "1|2"},
      {"SELECT CCur(0.1) + CCur(0.2) = CCur(0.3)", "1"},
      {"SELECT 12345678901234567890 + 1", "12345678901234567891"},
      {"SELECT Sum(money) FROM d", "922337203685476.6007"},
      {"SELECT money FROM d WHERE k > 1 UNION SELECT 5 FROM d UNION SELECT CCur(0.1) FROM d ORDER BY 1", "0.0007|0.1|5"},
      {"SELECT wide FROM d WHERE k = 3 UNION ALL SELECT 0.25 FROM d WHERE k = 3 ORDER BY 1", "-0.5|0.25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      EXPECT_EQ(rows(c.sql), c.expected);
    } catch (const jet::Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_EQ(Columns(*engine_, "SELECT wide + 1 AS a, CDec(1) AS b, money * 2 AS c, Sum(money) AS s, wide * 1.5 AS f FROM d"),
            "a:Numeric,b:Numeric,c:Currency,s:Currency,f:Double");
  // a computed Decimal copied into a new table keeps its places
  EXPECT_EQ(exec("SELECT k, wide * 2 + whole AS x INTO copied FROM d"), 3);
  EXPECT_EQ(rows("SELECT x FROM copied ORDER BY k"), "9223396728212578275.246912|1.000002|1");
}

TEST_F(ExactNumbers, CurrencyTotalsOverflowWithAnError) {
  exec("INSERT INTO d (k, money) VALUES (1, 922337203685477)");
  exec("INSERT INTO d (k, money) VALUES (2, 922337203685477)");
  try {
    rows("SELECT Sum(money) FROM d");
    ADD_FAILURE() << "a Currency total past its range was returned";
  } catch (const jet::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Overflow"), std::string::npos) << e.what();
  }
}

TEST_F(ExactNumbers, MdbReaderReadsTheStoredDecimals) {
  TABULON_REQUIRE_PROGRAM("node");
  const auto nodeDir = testsupport::SourceDir() / "tests/node";
  if (!std::filesystem::exists(nodeDir / "node_modules/mdb-reader")) GTEST_SKIP() << "npm install in tests/node first";
  int k = 0;
  for (const Edge& e : kEdges)
    exec("INSERT INTO d (k, " + std::string(e.column) + ") VALUES (" + std::to_string(++k) + ", '" + e.value + "')");
  db_.reset();
  engine_.reset();
  const auto r = testsupport::RunCommand("node " + nodeDir.string() + "/read_mdb.mjs '" + file_.string() + "' 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  // one line per row: k wide whole tiny money small
  const std::vector<std::string> columns = {"k", "wide", "whole", "tiny", "money", "small"};
  k = 0;
  for (const Edge& e : kEdges) {
    std::vector<std::string> cells(columns.size(), "\\N");
    cells[0] = std::to_string(++k);
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == e.column) cells[i] = e.value;
    std::string line;
    for (const auto& c : cells) line += (line.empty() ? "" : "\t") + c;
    EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.out;
  }
}

// Decimals Access wrote (a negative among them) read as mdb-reader reads them, and
// computed with exactly.
TEST(AccessMadeDecimals, ReadAsMdbReaderReadsThem) {
  TABULON_REQUIRE_PROGRAM("node");
  const auto nodeDir = testsupport::SourceDir() / "tests/node";
  if (!std::filesystem::exists(nodeDir / "node_modules/mdb-reader")) GTEST_SKIP() << "npm install in tests/node first";
  for (const char* name : {"jet4/numericV2000.mdb", "jet4/fixedNumericTestV2000.mdb"}) {
    SCOPED_TRACE(name);
    const auto file = testsupport::Fixture(name);
    if (!file) GTEST_SKIP() << "fixture missing: " << name;
    const auto r = testsupport::RunCommand("node " + nodeDir.string() + "/read_mdb.mjs '" + file->string() + "' 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    auto db = OpenReadOnly(*file);
    jet::sql::Engine engine(*db);
    const std::string ours = Rows(engine, "SELECT * FROM test");
    EXPECT_NE(r.out.find("\n" + ours + "\n"), std::string::npos) << ours << "\n" << r.out;
    EXPECT_EQ(Rows(engine, "SELECT col5 * col6 - col2, col5 / (col2 + 2) FROM test"), "-5\t1.3333333333333333333333333333");
    EXPECT_EQ(Rows(engine, "SELECT Sum(col6), Avg(col5) FROM test"), "-1\t4");
  }
}

}  // namespace
