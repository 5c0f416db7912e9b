// Statements the engine refuses: each message says what is wrong and where.
#include <gtest/gtest.h>

#include "jet/sql/sql_error.h"
#include "sql_test_util.h"
#include "tests/support/fixtures.h"

using namespace jetsqltest;

namespace {

std::string QueryError(jet::sql::Engine& engine, const std::string& sql) {
  try {
    auto rs = engine.query(U(sql));
    while (rs->next()) {
    }
  } catch (const jet::Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(SqlErrors, MessagesNameTheProblem) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/indexTestV2000.mdb");
  auto db = OpenReadOnly(file);
  jet::sql::Engine engine(*db);
  struct Case {
    const char* sql;
    const char* expected;  // a part of the message
  } cases[] = {
      {"SELECT id FORM Table1", "Syntax error at position 11 near 'FORM Table1'"},
      {"SELECT id FROM Table1 WHERE", "Syntax error at position 28 (end of statement): expected an expression"},
      {"SELECT 'abc FROM Table1", "unterminated text literal"},
      {"SELECT #2026-13-45# FROM Table1", "not a valid date literal"},
      // numbers out of range: the engine's syntax error at the number, no library exception
      {"SELECT 1E999", "position 8 near '1E999': the number 1E999 is out of range"},
      {"SELECT 1e-310", "position 8 near '1e-310': the number 1e-310 is out of range"},
      {"SELECT -1.7976931348623159E+308", "is out of range"},
      {"SELECT TOP 1E999 * FROM Table1", "position 12 near '1E999 * FROM Table1': the number 1E999 is out of range"},
      {"SELECT TOP 3000000000 * FROM Table1", "the number 3000000000 is out of range"},
      {"SELECT TOP 101 PERCENT * FROM Table1", "the number 101 is out of range"},
      {"SELECT &H123456789", "the number &H123456789 is out of range"},
      {"SELECT &H00000000123456789", "the number &H00000000123456789 is out of range"},
      {"CREATE TABLE t (a TEXT(99999999999))", "position 24 near '99999999999))': the number 99999999999 is out of range"},
      {"CREATE TABLE t (a DECIMAL(99999999999999999999, 2))", "is out of range"},
      {"CREATE TABLE t (a TEXT(1e400))", "a type size must be a whole number"},
      {"SELECT #1/1/100000#", "not a valid date literal"},
      {"SELECT (1 + 2 FROM Table1", "expected ')'"},
      {"SELECT * FROM NoSuchTable", "Unknown table or query 'NoSuchTable'"},
      {"SELECT nosuch FROM Table1", "Unknown column 'nosuch'"},
      {"SELECT x.id FROM Table1", "Unknown table or alias 'x'"},
      {"SELECT id FROM Table1, Table2", "ambiguous"},
      {"SELECT NoSuchFunction(1) FROM Table1", "Unknown function 'NoSuchFunction'"},
      {"SELECT Left('a') FROM Table1", "Wrong number of arguments to function Left"},
      {"SELECT Sum(data) FROM Table1", "Type mismatch"},
      {"SELECT CInt('abc') FROM Table1", "Type mismatch"},
      {"SELECT 1 / 0 FROM Table1", "Division by zero"},
      {"SELECT CInt(40000) FROM Table1", "Overflow"},
      {"SELECT DateAdd('x', 1, #2026-01-01#) FROM Table1", "unknown interval 'x'"},
      {"SELECT id FROM Table2 UNION SELECT id, data FROM Table3", "different numbers of columns"},
      {"PARAMETERS pid Long; SELECT * FROM Table1 WHERE id = pid", "No value given for parameter 'pid'"},
      {"SELECT * FROM Table1 t, Table1 t", "used twice"},
      {"INSERT INTO Table2 VALUES (1, 'x')", "does not return rows"},
  };
  for (const auto& c : cases) {
    const std::string message = QueryError(engine, c.sql);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.sql << "\n  message: " << message;
  }
  // in range: the largest and smallest normal Doubles, a number past Long, hex literals
  EXPECT_EQ(Rows(engine, "SELECT 1.7976931348623157E+308, 2.2250738585072014E-308, 2147483648"),
            "1.7976931348623157e+308\t2.2250738585072014e-308\t2147483648");
  EXPECT_EQ(Rows(engine, "SELECT &HFFFF, &H0000FFFF, &H10000, &HFFFFFFFF"), "-1\t-1\t65536\t-1");
}

TEST(SqlErrors, ChangesOnReadOnlyDatabaseAreRefused) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/indexTestV2000.mdb");
  auto db = OpenReadOnly(file);
  jet::sql::Engine engine(*db);
  for (const char* sql : {"INSERT INTO Table2 (id, data) VALUES (9, 'x')", "UPDATE Table2 SET data = 'y'",
                          "DELETE FROM Table2", "CREATE TABLE NewTab (Row_ID INTEGER, Name CHAR, Del BIT)",
                          "DROP TABLE Table2", "SELECT * INTO Copy FROM Table2"}) {
    EXPECT_THROW(engine.execute(U(sql)), jet::ReadOnlyError) << sql;
  }
  EXPECT_EQ(Rows(engine, "SELECT Count(*) FROM Table2"), "3");
}

TEST(SqlErrors, RowReturningIsDecidedByTheStatement) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/emptyV2000.mdb");
  auto db = OpenReadOnly(file);
  jet::sql::Engine engine(*db);
  EXPECT_TRUE(engine.isRowReturning(u"  select 1"));
  EXPECT_TRUE(engine.isRowReturning(u"(SELECT 1) UNION (SELECT 2)"));
  EXPECT_FALSE(engine.isRowReturning(u"SELECT 1 INTO T"));
  EXPECT_FALSE(engine.isRowReturning(u"INSERT INTO T SELECT 1"));
  EXPECT_FALSE(engine.isRowReturning(u"DELETE FROM T"));
  EXPECT_FALSE(engine.isRowReturning(u"SELEC 1"));
  EXPECT_THROW(engine.execute(u"SELECT 1"), jet::sql::SqlError);
}

}  // namespace
