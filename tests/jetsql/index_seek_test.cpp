// Conditions the virtual tables serve from an index alone (SQLite does not check them
// again): every one gives the rows a scan of the same condition gives, for numbers out
// of a column's range, fractions, texts against numbers, nulls, descending keys, text
// bounds longer than a key, and texts of many scripts; a DISTINCT read from an index
// gives the groups of GROUP BY.
#include <gtest/gtest.h>

#include <string>

#include "jet/sql/sql_error.h"
#include "sql_test_util.h"
#include "tests/support/fixtures.h"

using namespace jetsqltest;

namespace {

class IndexSeek : public MadeDatabase {
 protected:
  void SetUp() override {
    MadeDatabase::SetUp();
    if (IsSkipped()) return;
    exec("CREATE TABLE T (ID LONG, A LONG, C BYTE, D SHORT, B TEXT(20))");
    exec("CREATE INDEX ixA ON T (A)");
    exec("CREATE INDEX ixC ON T (C)");
    exec("CREATE INDEX ixD ON T (D DESC)");
    exec("CREATE INDEX ixB ON T (B)");
    const char* texts[] = {"abc", "ABC", "Åbc", "straße", "STRASSE", "Москва", "москва", "ёлка", "Ёлка",
                           "東京", "القاهرة", "ירושלים", "Ελλάδα", "กรุงเทพ", "😀 smile", "5", "10", "", "a  "};
    int id = 0;
    for (const char* text : texts) {
      for (int k = 0; k < 3; ++k) {
        ++id;
        const std::string a = id % 7 == 0 ? "Null" : std::to_string(id % 11 - 3);
        const std::string c = id % 5 == 0 ? "Null" : std::to_string(id * 13 % 256);
        const std::string d = id % 6 == 0 ? "Null" : std::to_string(id * 997 % 60000 - 30000);
        const std::string b = id % 4 == 0 ? "Null" : "'" + std::string(text) + "'";
        exec("INSERT INTO T VALUES (" + std::to_string(id) + ", " + a + ", " + c + ", " + d + ", " + b + ")");
      }
    }
  }

  // The rows, or the failure's message.
  std::string result(const std::string& sql) {
    try {
      return Rows(*engine_, sql);
    } catch (const jet::Error& e) {
      return std::string("error: ") + e.what();
    }
  }
  std::string plan(const std::string& sql) {
    std::string out;
    for (const std::string& line : engine_->plan(U(sql))) out += line + "\n";
    return out;
  }
};

// `{X}` stands for a column: as itself (the index serves it) and as an expression of it
// (read by a scan, checked by SQLite).
std::string Form(std::string condition, bool scan) {
  for (const char* column : {"A", "C", "D", "B"}) {
    const std::string mark = std::string("{") + column + "}";
    const std::string as = !scan ? column : std::string(column) == "B" ? "(B + '')" : std::string("(") + column + " + 0)";
    for (auto at = condition.find(mark); at != std::string::npos; at = condition.find(mark)) condition.replace(at, mark.size(), as);
  }
  return condition;
}

TEST_F(IndexSeek, ServedConditionsGiveTheRowsOfAScan) {
  const std::string longText(300, 'x');
  const std::string conditions[] = {
      "{A} > 1", "{A} >= 2.5", "{A} < 2.5", "{A} = 2.5", "{A} = 2", "{A} > -1E12", "{A} < 1E12", "{A} <= -1E12",
      "{A} = 3000000000", "{A} > 3000000000", "{A} Between -2 And 3", "{A} In (1, 3, 99, -2)", "{A} > '2'",
      "{A} >= 2 And {A} < 2", "{C} > 300", "{C} < -1", "{C} >= 0", "{C} < 100.5", "{C} = 255",
      "{D} > 1", "{D} < 3", "{D} >= -100000", "{D} <= 40000", "{D} Between -5000 And 5000", "{D} > 29999.5",
      "{B} = 'abc'", "{B} = 'STRASSE'", "{B} = 'МОСКВА'", "{B} = 'ёлка'", "{B} > 'm'", "{B} < 'Ω'", "{B} >= '東'",
      "{B} In ('abc', 'ÅBC', 'القاهرة', '😀 smile')", "{B} = ''", "{B} = 'a'", "{B} < '5'", "{B} >= '10'",
      "{B} >= '" + longText + "'", "{B} < '" + longText + "'", "{B} = '" + longText + "'", "{B} = 'abc" + std::string(300, ' ') + "'",
      "{B} > 'a' And {B} <= 'Москва'", "{A} > 0 And {B} > 'a'",
  };
  for (const std::string& condition : conditions) {
    SCOPED_TRACE(condition);
    const std::string seek = Form(condition, false), scan = Form(condition, true);
    EXPECT_EQ(result("SELECT Count(*) FROM T WHERE " + seek), result("SELECT Count(*) FROM T WHERE " + scan));
    EXPECT_EQ(result("SELECT ID FROM T WHERE " + seek + " ORDER BY ID"), result("SELECT ID FROM T WHERE " + scan + " ORDER BY ID"));
  }
  // the conditions above did go through the indexes
  for (const char* sql : {"SELECT Count(*) FROM T WHERE A > 1", "SELECT Count(*) FROM T WHERE D < 3",
                          "SELECT Count(*) FROM T WHERE B = 'abc'", "SELECT Count(*) FROM T WHERE C >= 0"}) {
    EXPECT_NE(plan(sql).find(":ix"), std::string::npos) << sql << "\n" << plan(sql);
  }
  EXPECT_EQ(result("SELECT Count(*) FROM T AS x INNER JOIN T AS y ON y.A = x.A + 1"),
            result("SELECT Count(*) FROM T AS x INNER JOIN T AS y ON (y.A + 0) = x.A + 1"));
}

// Like on a Text column is matched by the table itself (SQLite does not see those rows):
// it gives the rows SQLite's own evaluation of the same condition gives, with nulls,
// wildcards, patterns from another table's rows and beside a seek.
TEST_F(IndexSeek, LikeTakenOverGivesTheRowsOfSQLite) {
  const std::string patterns[] = {"'*bc*'", "'a*'", "'*СКВ*'", "'*ВА'", "'*東*'", "'*😀*'", "'*ß*'", "'*SS*'", "'[a-c]*'",
                                  "'#*'", "'*'", "''", "'?'", "'*Ё*'", "'*ירו*'", "'*ال*'", "'*λλ*'", "'*กรุ*'", "Null", "5",
                                  "'* *'", "'**'"};
  for (const std::string& pattern : patterns) {
    for (const std::string& form : {"{B} Like " + pattern, "{B} Not Like " + pattern, "{A} > 0 And {B} Like " + pattern,
                                    "{B} >= 'a' And {B} Like " + pattern}) {
      SCOPED_TRACE(form);
      const std::string taken = Form(form, false), scan = Form(form, true);
      EXPECT_EQ(result("SELECT ID FROM T WHERE " + taken + " ORDER BY ID"), result("SELECT ID FROM T WHERE " + scan + " ORDER BY ID"));
    }
  }
  EXPECT_EQ(result("SELECT x.ID, y.ID FROM T AS x, T AS y WHERE x.ID < 12 AND y.B Like '*' & x.B & '*' ORDER BY 1, 2"),
            result("SELECT x.ID, y.ID FROM T AS x, T AS y WHERE x.ID < 12 AND (y.B + '') Like '*' & x.B & '*' ORDER BY 1, 2"));
  EXPECT_EQ(result("SELECT Count(*) FROM T WHERE B Like '*C'"), "7");
  // the index name alone shows in the plan
  const std::string seekPlan = plan("SELECT ID FROM T WHERE A > 1 AND B Like '*a*'");
  EXPECT_NE(seekPlan.find(":ixA\n"), std::string::npos) << seekPlan;
}

// Runs of one key longer than a leaf page: counts and rows of every bound around each key
// (whole leaves counted at once), and counts SQLite checks a condition of again (the seek's
// row ids alone until it asks for a value) or joins from two ranges.
TEST_F(IndexSeek, RangesOverRunsLongerThanALeaf) {
  exec("CREATE TABLE R (N LONG, K LONG)");
  exec("CREATE INDEX ixK ON R (K)");
  for (int n = 0; n < 50; ++n) exec("INSERT INTO R VALUES (" + std::to_string(n) + ", 0)");
  exec("INSERT INTO R SELECT a.N + 50 * (b.N + 1), (a.N * 3 + b.N) Mod 5 FROM R AS a, R AS b");
  ASSERT_EQ(result("SELECT Count(*) FROM R"), "2550");
  for (const char* op : {"=", ">", ">=", "<", "<="}) {
    for (int k = -1; k <= 5; ++k) {
      const std::string served = std::string("K ") + op + " " + std::to_string(k), scan = std::string("(K + 0) ") + op + " " + std::to_string(k);
      SCOPED_TRACE(served);
      EXPECT_EQ(result("SELECT Count(*) FROM R WHERE " + served), result("SELECT Count(*) FROM R WHERE " + scan));
      EXPECT_EQ(result("SELECT N FROM R WHERE " + served + " ORDER BY N"), result("SELECT N FROM R WHERE " + scan + " ORDER BY N"));
    }
  }
  for (const char* condition : {"K > 1 And K <> 3", "K >= 1 And N Mod 2 = 0", "K > 3 Or K < 1", "K = 2 Or K = 2"}) {
    SCOPED_TRACE(condition);
    std::string scan = condition;
    for (auto at = scan.find("K "); at != std::string::npos; at = scan.find("K ", at + 7)) scan.replace(at, 1, "(K + 0)");
    EXPECT_EQ(result(std::string("SELECT Count(*) FROM R WHERE ") + condition), result("SELECT Count(*) FROM R WHERE " + scan));
  }
  EXPECT_NE(plan("SELECT Count(*) FROM R WHERE K > 1").find(":ixK"), std::string::npos);
  // Changes through a range whose rows the statement does not read: the rows the range
  // counts are the rows changed.
  const std::string twos = result("SELECT Count(*) FROM R WHERE K = 2");
  EXPECT_EQ(std::to_string(exec("UPDATE R SET N = -N WHERE K = 2")), twos);
  EXPECT_EQ(result("SELECT Count(*) FROM R WHERE N < 0"), result("SELECT Count(*) FROM R WHERE K = 2 AND N <> 0"));
  const std::string above = result("SELECT Count(*) FROM R WHERE K > 3");
  EXPECT_EQ(std::to_string(exec("DELETE FROM R WHERE K > 3")), above);
  EXPECT_EQ(result("SELECT Count(*) FROM R WHERE (K + 0) > 3"), "0");
  EXPECT_EQ(result("SELECT Count(*) FROM R WHERE K > 3"), "0");
}

TEST_F(IndexSeek, DistinctFromAnIndexGivesTheGroups) {
  for (const char* column : {"A", "B", "C", "D"}) {
    const std::string c = column;
    // without an order, an ascending index gives the order of GROUP BY
    if (c != "D") EXPECT_EQ(result("SELECT DISTINCT " + c + " FROM T"), result("SELECT " + c + " FROM T GROUP BY " + c)) << c;
    EXPECT_EQ(result("SELECT DISTINCT " + c + " FROM T ORDER BY " + c + " DESC"),
              result("SELECT " + c + " FROM T GROUP BY " + c + " ORDER BY " + c + " DESC"))
        << c;
  }
  EXPECT_NE(plan("SELECT DISTINCT B FROM T").find(":ixB"), std::string::npos) << plan("SELECT DISTINCT B FROM T");
}

}  // namespace
