// Changes and definitions on a database the test makes: CREATE TABLE with the Jet type
// names, INSERT/UPDATE/DELETE/SELECT INTO with the rows they affect, constraint errors
// that leave nothing behind, Cyrillic data in keys, sorting and Like.
#include <gtest/gtest.h>

#include <optional>

#include "jet/sql/sql_error.h"
#include "sql_test_util.h"
#include "tests/support/fixtures.h"

using namespace jetsqltest;

namespace {

class Changes : public MadeDatabase {
 protected:
  // Runs a definition the storage engine may not support yet: its message when it does not.
  std::optional<std::string> unsupported(const std::string& sql) {
    try {
      EXPECT_EQ(exec(sql), 0);
    } catch (const jet::Error& e) {
      if (std::string(e.what()).find("not supported") == std::string::npos) throw;
      return e.what();
    }
    return std::nullopt;
  }
};

TEST_F(Changes, FirstStatementUsersType) {
  EXPECT_EQ(exec("CREATE TABLE NewTab (Row_ID INTEGER, Name CHAR, Del BIT)"), 0);
  EXPECT_EQ(Columns(*engine_, "SELECT * FROM NewTab"), "Row_ID:Long,Name:Text,Del:Boolean");
  EXPECT_EQ(db_->table(u"NewTab")->columns[1].textChars(), 255);
  EXPECT_EQ(exec("INSERT INTO NewTab VALUES (1, 'Иван', True)"), 1);
  EXPECT_EQ(exec("INSERT INTO NewTab (Row_ID, Name) VALUES (2, 'пётр')"), 1);
  EXPECT_EQ(rows("SELECT * FROM NewTab ORDER BY Row_ID"), "1\tИван\t1|2\tпётр\t0");
}

TEST_F(Changes, InsertUpdateDeleteCountRows) {
  exec("CREATE TABLE People (ID COUNTER PRIMARY KEY, Name TEXT(20) NOT NULL, City TEXT(20), Born DATETIME, "
       "Salary CURRENCY, Active YESNO)");
  EXPECT_EQ(exec("INSERT INTO People (Name, City, Born, Salary, Active) VALUES ('Анна', 'Москва', #1990-05-01#, 1500.5, Yes)"), 1);
  EXPECT_EQ(exec("INSERT INTO People (Name, City, Born, Salary, Active) VALUES ('борис', 'Казань', #1985-12-31#, 900, No)"), 1);
  EXPECT_EQ(exec("INSERT INTO People (Name, City, Salary) VALUES ('Ёжик', 'москва', 100)"), 1);
  EXPECT_EQ(rows("SELECT ID, Name FROM People ORDER BY ID"), "1\tАнна|2\tборис|3\tЁжик");
  // Cyrillic: case-insensitive equality (through the index when there is one), order and Like
  EXPECT_EQ(rows("SELECT Name FROM People WHERE City = 'МОСКВА' ORDER BY Name"), "Анна|Ёжик");
  EXPECT_EQ(rows("SELECT Name FROM People ORDER BY Name"), "Анна|борис|Ёжик");
  EXPECT_EQ(rows("SELECT Name FROM People WHERE Name Like 'Б*'"), "борис");
  EXPECT_EQ(rows("SELECT City, Count(*), Sum(Salary) FROM People GROUP BY City ORDER BY City"), "Казань\t1\t900|Москва\t2\t1600.5");
  EXPECT_EQ(Columns(*engine_, "SELECT Sum(Salary) AS s, Max(Born) AS b, Count(*) AS n FROM People"), "s:Currency,b:DateTime,n:Long");

  EXPECT_EQ(exec("UPDATE People SET Salary = Salary * 2, City = UCase(City) WHERE Active = True"), 1);
  EXPECT_EQ(rows("SELECT City, Salary FROM People WHERE ID = 1"), "МОСКВА\t3001");
  EXPECT_EQ(exec("UPDATE People SET Active = True"), 3);
  EXPECT_EQ(exec("UPDATE People SET Active = False WHERE 1 = 0"), 0);
  EXPECT_EQ(exec("DELETE FROM People WHERE Born Is Null"), 1);
  EXPECT_EQ(exec("DELETE * FROM People WHERE Name = 'nobody'"), 0);
  EXPECT_EQ(rows("SELECT Count(*) FROM People"), "2");

  EXPECT_EQ(exec("SELECT Name, Salary INTO Payroll FROM People WHERE Salary > 1000"), 1);
  EXPECT_EQ(Columns(*engine_, "SELECT * FROM Payroll"), "Name:Text,Salary:Currency");
  EXPECT_EQ(exec("INSERT INTO Payroll (Name, Salary) SELECT Name & '2', Salary + 1 FROM People"), 2);
  EXPECT_EQ(rows("SELECT Name, Salary FROM Payroll ORDER BY Salary"), "борис2\t901|Анна\t3001|Анна2\t3002");
  // A select over the table it fills reads it as it was before the first row went in.
  EXPECT_EQ(exec("INSERT INTO Payroll SELECT * FROM Payroll"), 3);
  EXPECT_EQ(exec("INSERT INTO Payroll (Name, Salary) SELECT Name & '3', Salary FROM People "
                 "WHERE Salary NOT IN (SELECT Salary FROM Payroll)"),
            1);
  EXPECT_EQ(rows("SELECT Name, Count(*) FROM Payroll GROUP BY Name ORDER BY Name"), "Анна\t2|Анна2\t2|борис2\t2|борис3\t1");
  EXPECT_EQ(exec("DELETE FROM Payroll"), 7);
}

TEST_F(Changes, UpdatesAndDeletesOverJoins) {
  exec("CREATE TABLE Clients (ID LONG PRIMARY KEY, Name TEXT(30), Region TEXT(10))");
  exec("CREATE TABLE Orders (OrderID COUNTER PRIMARY KEY, ClientID LONG, Total DOUBLE, Note TEXT(30))");
  exec("INSERT INTO Clients VALUES (1, 'Север', 'N')");
  exec("INSERT INTO Clients VALUES (2, 'Юг', 'S')");
  exec("INSERT INTO Orders (ClientID, Total) VALUES (1, 10)");
  exec("INSERT INTO Orders (ClientID, Total) VALUES (1, 20)");
  exec("INSERT INTO Orders (ClientID, Total) VALUES (2, 30)");
  EXPECT_EQ(exec("UPDATE Orders INNER JOIN Clients ON Orders.ClientID = Clients.ID SET Orders.Note = Clients.Name "
                 "WHERE Clients.Region = 'N'"),
            2);
  EXPECT_EQ(rows("SELECT OrderID, Note FROM Orders ORDER BY OrderID"), "1\tСевер|2\tСевер|3\t\\N");
  EXPECT_EQ(exec("DELETE Orders.* FROM Orders INNER JOIN Clients ON Orders.ClientID = Clients.ID WHERE Clients.Region = 'S'"), 1);
  EXPECT_EQ(rows("SELECT Count(*) FROM Orders"), "2");
  EXPECT_EQ(rows("SELECT c.Name, Sum(o.Total) FROM Clients AS c LEFT JOIN Orders AS o ON o.ClientID = c.ID GROUP BY c.Name ORDER BY c.Name"),
            "Север\t30|Юг\t\\N");
}

TEST_F(Changes, FailingStatementsLeaveNothing) {
  exec("CREATE TABLE Keys (ID LONG PRIMARY KEY, Code TEXT(5) NOT NULL)");
  exec("INSERT INTO Keys VALUES (1, 'a')");
  EXPECT_THROW(exec("INSERT INTO Keys VALUES (1, 'b')"), jet::ConstraintError);
  EXPECT_THROW(exec("INSERT INTO Keys (ID) VALUES (5)"), jet::ConstraintError);
  EXPECT_THROW(exec("INSERT INTO Keys VALUES (6, 'toolong')"), jet::ConstraintError);
  EXPECT_THROW(exec("INSERT INTO Keys VALUES ('abc', 'x')"), jet::sql::SqlError);
  // a statement of several rows that fails on its last row adds none of them
  exec("CREATE TABLE Source (N LONG)");
  for (int n : {2, 3, 1}) exec("INSERT INTO Source VALUES (" + std::to_string(n) + ")");
  EXPECT_THROW(exec("INSERT INTO Keys SELECT N, 'x' FROM Source"), jet::ConstraintError);
  EXPECT_THROW(exec("UPDATE Keys SET ID = 7, Code = Null"), jet::ConstraintError);
  EXPECT_EQ(rows("SELECT ID, Code FROM Keys"), "1\ta");
  EXPECT_THROW(exec("CREATE TABLE Keys (X LONG)"), jet::sql::SqlError);
  EXPECT_THROW(exec("SELECT * INTO Keys FROM Source"), jet::sql::SqlError);
  EXPECT_THROW(exec("UPDATE Nothing SET a = 1"), jet::sql::SqlError);
  EXPECT_THROW(exec("UPDATE Keys SET Nothing = 1"), jet::sql::SqlError);
}

TEST_F(Changes, DropTable) {
  exec("CREATE TABLE Gone (A LONG)");
  if (auto message = unsupported("DROP TABLE Gone")) GTEST_SKIP() << *message;
  EXPECT_THROW(rows("SELECT * FROM Gone"), jet::sql::SqlError);
  EXPECT_EQ(exec("CREATE TABLE Gone (B TEXT(5))"), 0);
  EXPECT_EQ(Columns(*engine_, "SELECT * FROM Gone"), "B:Text");
}

TEST_F(Changes, Indexes) {
  exec("CREATE TABLE T (A LONG, B TEXT(10))");
  exec("INSERT INTO T VALUES (1, 'x')");
  if (auto message = unsupported("CREATE UNIQUE INDEX ixA ON T (A DESC)")) GTEST_SKIP() << *message;
  EXPECT_THROW(exec("INSERT INTO T (A) VALUES (1)"), jet::ConstraintError);
  EXPECT_EQ(exec("INSERT INTO T (A) VALUES (2)"), 1);
  EXPECT_EQ(rows("SELECT A FROM T WHERE A >= 1 AND A < 2"), "1");
  EXPECT_EQ(rows("SELECT A FROM T WHERE A > 1"), "2");
  EXPECT_EQ(exec("DROP INDEX ixA ON T"), 0);
  EXPECT_EQ(exec("INSERT INTO T (A) VALUES (1)"), 1);
  EXPECT_EQ(rows("SELECT Count(*) FROM T WHERE A = 1"), "2");
}

TEST_F(Changes, AlterColumns) {
  exec("CREATE TABLE T (A LONG, B TEXT(10))");
  exec("INSERT INTO T VALUES (1, 'x')");
  if (auto message = unsupported("ALTER TABLE T ADD COLUMN C DOUBLE")) GTEST_SKIP() << *message;
  EXPECT_EQ(rows("SELECT A, B, C FROM T"), "1\tx\t\\N");
  EXPECT_EQ(exec("ALTER TABLE T DROP COLUMN B"), 0);
  EXPECT_EQ(Columns(*engine_, "SELECT * FROM T"), "A:Long,C:Double");
}

// CHAR(n) and BINARY(n) make fixed-length columns of n characters / bytes, VARBINARY(n)
// a variable one of n bytes; fixed text is padded with spaces, as mdb-reader reads it.
TEST_F(Changes, FixedLengthColumnsTakeTheSizeGiven) {
  exec("CREATE TABLE F (K LONG, C CHAR(5), V TEXT(5), B BINARY(8), VB VARBINARY(8))");
  const auto table = db_->table(u"F");
  const struct {
    std::size_t column;
    bool fixed;
    int bytes;
  } expected[] = {{1, true, 10}, {2, false, 10}, {3, true, 8}, {4, false, 8}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.column);
    EXPECT_EQ(table->columns[e.column].fixedLength, e.fixed);
    EXPECT_EQ(table->columns[e.column].length, e.bytes);
  }
  EXPECT_EQ(exec("INSERT INTO F VALUES (1, 'ab', 'ab', 'ab', 'ab')"), 1);
  EXPECT_EQ(exec("INSERT INTO F (K, C) VALUES (2, '漢字')"), 1);
  EXPECT_EQ(rows("SELECT C, V, B, VB FROM F WHERE K = 1"), "ab   \tab\t6100620000000000\t61006200");
  EXPECT_EQ(rows("SELECT C FROM F WHERE K = 2"), "漢字   ");
  EXPECT_THROW(exec("INSERT INTO F (K, C) VALUES (3, 'abcdef')"), jet::Error);
  EXPECT_THROW(exec("INSERT INTO F (K, VB) VALUES (3, 'abcde')"), jet::Error);  // 10 bytes
  TABULON_REQUIRE_PROGRAM("node");
  const auto nodeDir = testsupport::SourceDir() / "tests/node";
  if (!std::filesystem::exists(nodeDir / "node_modules/mdb-reader")) GTEST_SKIP() << "npm install in tests/node first";
  const auto file = db_->path();
  engine_.reset();
  db_.reset();
  const auto r = testsupport::RunCommand("node " + nodeDir.string() + "/read_mdb.mjs '" + file.string() + "' 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\n1\tab   \tab\t6100620000000000\t61006200\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n2\t漢字   \t"), std::string::npos) << r.out;
}

}  // namespace
