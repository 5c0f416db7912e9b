// Saved queries: their SQL text rebuilt from MSysQueries.
#include <gtest/gtest.h>

#include "tests/jet/reader_support.h"

namespace {

using namespace readertest;

// Opens one database and checks that querySql turns the stored parts of each saved query back into
// SQL text. Six queries are compared whole through a table of cases; the crosstab and data
// definition queries are checked only at their beginning or in one clause. Names that do not
// belong to a query must throw.
TEST(ReaderQuerySql, RebuiltFromMSysQueries) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/queryTestV2000.mdb");
  const auto db = OpenFixture(file);
  struct Case {
    std::u16string query;
    std::u16string sql;
  };
  const std::vector<Case> cases = {
      {u"SelectQuery",
       u"SELECT DISTINCT Table1.*, Table2.col1, Table2.col2, Table3.col3\r\n"
       u"FROM (Table1 LEFT JOIN Table3 ON Table1.col1 = Table3.col1) INNER JOIN Table2 ON (Table3.col1 = "
       u"Table2.col1) AND (Table3.col1 = Table2.col2)\r\n"
       u"WHERE (((Table2.col2)=\"foo\" Or (Table2.col2) In (\"buzz\",\"bazz\")))\r\n"
       u"ORDER BY Table2.col1;"},
      {u"DeleteQuery",
       u"DELETE Table1.col1, Table1.col2, Table1.col3\r\nFROM Table1\r\nWHERE (((Table1.col1)>\"blah\"));"},
      {u"MakeTableQuery",
       u"SELECT Max(Table2.col1) AS MaxOfcol1, Table2.col2, Table3.col2 INTO Table4\r\n"
       u"FROM (Table2 INNER JOIN Table1 ON Table2.col1 = Table1.col2) RIGHT JOIN Table3 ON Table1.col2 = "
       u"Table3.col3\r\n"
       u"GROUP BY Table2.col2, Table3.col2\r\n"
       u"HAVING (((Max(Table2.col1))=\"buzz\") AND ((Table2.col2)<>\"blah\"));"},
      {u"AppendQuery",
       u"INSERT INTO Table3 (col2, col2, col3)\r\nSELECT [Table1].[col2], [Table2].[col2], [Table2].[col3]\r\n"
       u"FROM Table3, Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1];"},
      {u"UpdateQuery",
       u"PARAMETERS [User Name];\r\nUPDATE Table1 SET Table1.col1 = \"foo\", Table1.col2 = [Table2].[col3], "
       u"[Table2].[col1] = [User Name]\r\nWHERE ((([Table2].[col1]) Is Not Null));"},
      {u"UnionQuery",
       u"Select Table1.col1, Table1.col2\r\nwhere Table1.col1 = \"foo\"\r\nUNION\r\nSelect Table2.col1, "
       u"Table2.col2\r\nUNION ALL Select Table3.col1, Table3.col2\r\nwhere Table3.col3 > \"blah\";"},
  };
  // The comparison is exact, so the \r\n between clauses and the closing semicolon count. Both
  // sides go through ToUtf8 so that a mismatch prints readable text.
  for (const auto& c : cases) EXPECT_EQ(jet::ToUtf8(db->querySql(c.query)), jet::ToUtf8(c.sql));
  // The catalog spells this name CrosstabQuery, so the lookup has to ignore case. A call of rfind
  // with position 0 can only match at the very start, which makes it a prefix test.
  const std::string crosstab = jet::ToUtf8(db->querySql(u"crosstabquery"));
  EXPECT_EQ(crosstab.rfind("TRANSFORM Count([Table2].[col2]) AS CountOfcol2\r\nSELECT Table2_1.col1,", 0), 0u) << crosstab;
  EXPECT_NE(crosstab.find("\r\nPIVOT [Table1].[col1];"), std::string::npos) << crosstab;
  EXPECT_EQ(jet::ToUtf8(db->querySql(u"DataDefinitionQuery")).rfind("CREATE TABLE Table5", 0), 0u);
  // Table1 exists but is a table, and NoSuchQuery does not exist at all; both must end in an error
  // rather than in empty SQL.
  EXPECT_THROW(db->querySql(u"Table1"), jet::Error);
  EXPECT_THROW(db->querySql(u"NoSuchQuery"), jet::Error);
}

}  // namespace
