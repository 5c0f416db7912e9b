// SELECT clauses on real Jet files: joins in Access's nested form, grouping, ordering,
// unions, subqueries, TOP, DISTINCT, names in any letter case, result types.
#include <gtest/gtest.h>

#include "sql_test_util.h"
#include "tests/support/fixtures.h"

using namespace jetsqltest;

namespace {

struct Case {
  const char* sql;
  const char* rows;
};

class SelectOn : public ::testing::Test {
 protected:
  void open(const char* fixture) {
    auto file = testsupport::Fixture(fixture);
    if (!file) GTEST_SKIP() << "fixture missing: " << fixture;
    db_ = OpenReadOnly(*file);
    engine_ = std::make_unique<jet::sql::Engine>(*db_);
  }

  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sql);
      try {
        EXPECT_EQ(Rows(*engine_, c.sql), c.rows);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }

  std::unique_ptr<jet::Database> db_;
  std::unique_ptr<jet::sql::Engine> engine_;
};

// indexTestV2000: Table1(id, otherfk1, otherfk2, data, otherfk3) with 4 rows,
// Table2(id, data) 0..2, Table3(id, data) 10..13.
TEST_F(SelectOn, WhereOrderAndNames) {
  open("jet4/indexTestV2000.mdb");
  if (!engine_) return;
  check({
      {"SELECT id, data FROM Table1 WHERE id >= 2 ORDER BY id DESC", "3\tbaz13|2\tbaz11-2"},
      {"select ID, DATA from table1 where Id = 1", "1\tbaz11"},
      {"SELECT [id] FROM [Table1] WHERE [data] = 'BAZ0'", "0"},
      {"SELECT id FROM Table1 WHERE id > 0.5 AND id < 2.5 ORDER BY id", "1|2"},
      {"SELECT id FROM Table1 WHERE id = 1.5", ""},
      {"SELECT id FROM Table1 WHERE id IN (0, 3) ORDER BY id", "0|3"},
      {"SELECT id FROM Table1 WHERE data Like 'baz1*' ORDER BY 1", "1|2|3"},
      {"SELECT data, id FROM Table2 ORDER BY 2 DESC", "foo2\t2|foo1\t1|foo0\t0"},
      {"SELECT t.* FROM Table2 AS t WHERE t.id = 2", "2\tfoo2"},
      {"SELECT id * 2 AS twice FROM Table2 WHERE twice > 2", "4"},
      {"SELECT TOP 2 id FROM Table3 ORDER BY id DESC", "13|12"},
      {"SELECT TOP 50 PERCENT id FROM Table3 ORDER BY id", "10|11"},
      {"SELECT DISTINCT otherfk1 FROM Table1 ORDER BY otherfk1", "0|1|2"},
      {"SELECT DISTINCTROW id FROM Table2 ORDER BY id", "0|1|2"},
      {"SELECT Table2!data FROM Table2 WHERE Table2!id = 0", "foo0"},
  });
}

TEST_F(SelectOn, Joins) {
  open("jet4/indexTestV2000.mdb");
  if (!engine_) return;
  check({
      {"SELECT t1.id, t2.data FROM Table1 AS t1 INNER JOIN Table2 AS t2 ON t1.otherfk1 = t2.id ORDER BY t1.id",
       "0\tfoo0|1\tfoo1|2\tfoo1|3\tfoo2"},
      {"SELECT Table1.id, Table3.data FROM (Table1 LEFT JOIN Table2 ON Table1.otherfk1 = Table2.id) "
       "LEFT JOIN Table3 ON Table1.otherfk2 = Table3.id WHERE Table2.id = 1 ORDER BY Table1.id",
       "1\tbar11|2\tbar11"},
      {"SELECT Table3.id, Table1.id FROM Table1 RIGHT JOIN Table3 ON Table1.otherfk2 = Table3.id ORDER BY Table3.id, Table1.id",
       "10\t0|11\t1|11\t2|12\t\\N|13\t3"},
      {"SELECT a.id, b.data FROM Table1 a, Table2 b WHERE a.otherfk1 = b.id AND b.data = 'foo2'", "3\tfoo2"},
      {"SELECT Count(*) FROM Table2, Table3", "12"},
  });
  // the same name from two tables is qualified by its table
  EXPECT_EQ(Columns(*engine_, "SELECT * FROM Table2 INNER JOIN Table3 ON Table2.id + 10 = Table3.id"),
            "Table2.id:Long,Table2.data:Text,Table3.id:Long,Table3.data:Text");
}

TEST_F(SelectOn, GroupingUnionsAndSubqueries) {
  open("jet4/indexTestV2000.mdb");
  if (!engine_) return;
  check({
      {"SELECT otherfk1, Count(*) AS n FROM Table1 GROUP BY otherfk1 HAVING Count(*) > 1", "1\t2"},
      {"SELECT otherfk1, Sum(id), Min(data), Max(data) FROM Table1 GROUP BY otherfk1 ORDER BY otherfk1 DESC",
       "2\t3\tbaz13\tbaz13|1\t3\tbaz11\tbaz11-2|0\t0\tbaz0\tbaz0"},
      {"SELECT First(data), Last(data) FROM Table1", "baz0\tbaz13"},
      {"SELECT id FROM Table2 UNION SELECT id - 10 FROM Table3 ORDER BY 1", "0|1|2|3"},
      {"SELECT id FROM Table2 WHERE id < 2 UNION ALL SELECT id FROM Table2 WHERE id < 2 ORDER BY id", "0|0|1|1"},
      {"SELECT id FROM Table2 WHERE id IN (SELECT otherfk1 FROM Table1 WHERE otherfk2 = 11)", "1"},
      {"SELECT id FROM Table2 WHERE id NOT IN (SELECT otherfk1 FROM Table1 WHERE otherfk2 = 11) ORDER BY id", "0|2"},
      {"SELECT id FROM Table3 t WHERE EXISTS (SELECT * FROM Table1 WHERE Table1.otherfk2 = t.id) ORDER BY id", "10|11|13"},
      {"SELECT id FROM Table3 WHERE NOT EXISTS (SELECT * FROM Table1 WHERE Table1.otherfk2 = Table3.id)", "12"},
      {"SELECT id FROM Table3 WHERE id > ALL (SELECT otherfk2 FROM Table1 WHERE id < 3)", "12|13"},
      {"SELECT id FROM Table2 WHERE id = ANY (SELECT otherfk1 FROM Table1 WHERE otherfk2 > 11)", "2"},
      {"SELECT id, (SELECT Count(*) FROM Table1 WHERE otherfk1 = Table2.id) AS uses FROM Table2 ORDER BY id",
       "0\t1|1\t2|2\t1"},
      {"SELECT q.k, q.n FROM (SELECT otherfk1 AS k, Count(*) AS n FROM Table1 GROUP BY otherfk1) AS q WHERE q.n = 1 ORDER BY q.k",
       "0\t1|2\t1"},
  });
}

// "alias:index" for each table of the statement's plan ("alias:" when read whole).
std::string TableAccess(jet::sql::Engine& engine, const std::string& sql) {
  std::string out;
  for (const std::string& line : engine.plan(U(sql))) {
    const auto table = line.find(" VIRTUAL TABLE INDEX ");
    if (line.rfind("SCAN ", 0) != 0 || table == std::string::npos) continue;
    out += (out.empty() ? "" : ",") + line.substr(5, table - 5) + line.substr(line.find(':', table));
  }
  return out;
}

// Conditions on indexed columns read the table through the index, the inner table of
// a join included (one seek per outer row); others read the table whole.
TEST_F(SelectOn, IndexedConditionsSeek) {
  open("jet4/indexTestV2000.mdb");
  if (!engine_) return;
  const Case cases[] = {
      {"SELECT id FROM Table1 WHERE otherfk1 = 1", "Table1:Table2Table1"},
      {"SELECT id FROM Table1 WHERE otherfk2 > 10 AND otherfk2 <= 12", "Table1:Table3Table1"},
      {"SELECT id FROM Table1 WHERE data = 'baz0'", "Table1:"},
      {"SELECT b.id, a.id FROM Table2 AS b INNER JOIN Table1 AS a ON a.otherfk2 = b.id + 10",
       "b:,a:Table3Table1"},
  };
  for (const Case& c : cases) EXPECT_EQ(TableAccess(*engine_, c.sql), c.rows) << c.sql;
  check({
      {"SELECT id FROM Table1 WHERE otherfk2 > 10 AND otherfk2 <= 12 ORDER BY id", "1|2"},
      {"SELECT b.id, a.id FROM Table2 AS b INNER JOIN Table1 AS a ON a.otherfk2 = b.id + 10 ORDER BY b.id, a.id",
       "0\t0|1\t1|1\t2"},
  });
}

// testV2000 Table1: A Text(50), B Text(100), C Byte, D Integer, E Long, F Double,
// G DateTime, H Currency, I Yes/No; two rows.
TEST_F(SelectOn, ResultTypes) {
  open("jet4/testV2000.mdb");
  if (!engine_) return;
  EXPECT_EQ(Columns(*engine_, "SELECT * FROM Table1"),
            "A:Text,B:Text,C:Byte,D:Integer,E:Long,F:Double,G:DateTime,H:Currency,I:Boolean");
  EXPECT_EQ(Columns(*engine_, "SELECT Count(*), Sum(H), Avg(H), Sum(E), Avg(F), Min(A), Max(G), First(C), StDev(F), "
                              "VarP(F) FROM Table1"),
            "Expr1000:Long,Expr1001:Currency,Expr1002:Currency,Expr1003:Double,Expr1004:Double,Expr1005:Text,"
            "Expr1006:DateTime,Expr1007:Byte,Expr1008:Double,Expr1009:Double");
  EXPECT_EQ(Columns(*engine_, "SELECT G + 1, H * 2, C + D, D \\ 2, A & B, Year(G), IIf(I, H, 0) FROM Table1"),
            "Expr1000:DateTime,Expr1001:Currency,Expr1002:Integer,Expr1003:Long,Expr1004:Text,Expr1005:Integer,"
            "Expr1006:Currency");
  check({
      {"SELECT Count(*), Sum(H), Max(G), Sum(E) FROM Table1", "2\t3.5\t1981-12-12 00:00:00\t333333333"},
      {"SELECT A FROM Table1 WHERE I = True", "abcdefg"},
      {"SELECT A FROM Table1 WHERE I = No", "a"},
      {"SELECT A FROM Table1 WHERE G < #1/1/1980#", "abcdefg"},
      {"SELECT A FROM Table1 WHERE G Between #1981-12-01# And #1981-12-31#", "a"},
      {"SELECT Year(G), Format(G, 'dd.mm.yyyy') FROM Table1 ORDER BY G", "1974\t21.09.1974|1981\t12.12.1981"},
      {"SELECT StDev(F), VarP(E) FROM Table1 WHERE A = 'a'", "\\N\t0"},
  });
}

}  // namespace
