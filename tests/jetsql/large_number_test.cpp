// Large Number (BIGINT) columns through the SQL engine, on a copy of the Access 2016 file
// Access wrote: made by DDL, compared, ordered and computed exactly at the ends of the
// 64-bit range (a Double would round them), a result past the range refused naming the
// column, the column shown as Large Number.
#include <gtest/gtest.h>

#include <limits>

#include "sql_test_util.h"
#include "tests/support/fixtures.h"

using namespace jetsqltest;

namespace {

TEST(LargeNumber, ComparedOrderedAndComputedExactlyAtTheEndsOfItsRange) {
  TABULON_REQUIRE_FIXTURE(fixture, "ace/bigintV2016.accdb");
  testsupport::TempDir dir;
  const auto file = dir.copy(fixture);
  auto db = jet::Database::Open(file, {});
  jet::sql::Engine engine(*db);
  engine.execute(U("CREATE TABLE Counts (ID LONG PRIMARY KEY, N BIGINT)"));
  engine.execute(U("INSERT INTO Counts VALUES (1, 9223372036854775807)"));
  engine.execute(U("INSERT INTO Counts VALUES (2, -9223372036854775808)"));
  engine.execute(U("INSERT INTO Counts VALUES (3, 9223372036854775806)"));
  engine.execute(U("INSERT INTO Counts VALUES (4, -1)"));

  EXPECT_EQ(Columns(engine, "SELECT N FROM Counts"), "N:BigInt");
  EXPECT_EQ(Rows(engine, "SELECT ID FROM Counts WHERE N > 9223372036854775806"), "1");
  EXPECT_EQ(Rows(engine, "SELECT ID FROM Counts WHERE N < 5 ORDER BY N"), "2|4");
  EXPECT_EQ(Rows(engine, "SELECT ID FROM Counts ORDER BY N DESC"), "1|3|4|2");
  EXPECT_EQ(Rows(engine, "SELECT N - 1 FROM Counts WHERE ID = 1"), "9223372036854775806");

  engine.execute(U("UPDATE Counts SET N = N + 1 WHERE ID = 3"));
  engine.execute(U("UPDATE Counts SET N = N * 2 WHERE ID = 4"));
  EXPECT_EQ(Rows(engine, "SELECT N FROM Counts ORDER BY ID"), "9223372036854775807|-9223372036854775808|9223372036854775807|-2");
  try {
    engine.execute(U("UPDATE Counts SET N = N + 1 WHERE ID = 1"));
    ADD_FAILURE() << "a value past the range was stored";
  } catch (const jet::Error& e) {
    EXPECT_NE(std::string(e.what()).find("N"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Rows(engine, "SELECT N FROM Counts WHERE ID = 1"), "9223372036854775807");
  EXPECT_EQ(Rows(engine, "SELECT Numeric FROM [Table]"), "42");  // Access's own row
}

}  // namespace
