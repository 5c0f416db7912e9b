// Jet SQL as Access runs it, one table per area: each row a statement and the answer Jet
// gives, on a database the test makes (customers and orders with names in many scripts).
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "jet/sql/sql_error.h"
#include "jet/write/checker.h"
#include "sql_test_util.h"
#include "tests/support/fixtures.h"

using namespace jetsqltest;

namespace {

struct Case {
  const char* sql;
  const char* answer;  // the rows, or the error's message
};

class Conformance : public MadeDatabase {
 protected:
  void SetUp() override {
    MadeDatabase::SetUp();
    if (IsSkipped()) return;
    exec("CREATE TABLE Customers (CustID LONG PRIMARY KEY, CustName TEXT(50), Rating LONG, City TEXT(30))");
    exec("CREATE TABLE Orders (OrderID LONG PRIMARY KEY, CustID LONG, Category TEXT(20), Qty LONG, Amount DOUBLE, "
         "Shipped YESNO, OrderDate DATETIME)");
    for (const char* values : {"1, 'Анна', 5, 'Москва'", "2, 'Björk', 5, 'Reykjavík'", "3, '王芳', 5, '北京'",
                               "4, 'أحمد', 5, 'القاهرة'", "5, 'Ωμέγα', 3, 'Αθήνα'", "6, 'שרה', 2, 'תל אביב'",
                               "7, 'Анна', 1, 'Казань'"})
      exec(std::string("INSERT INTO Customers VALUES (") + values + ")");
    for (const char* values :
         {"1, 1, 'Книги', 2, 900, Yes, #2024-01-15#", "2, 1, 'Книги', 1, 850, No, #2024-02-10#",
          "3, 2, 'Music', 5, 100, Yes, #2024-01-20#", "4, 3, '茶', 3, 1200, Yes, #2025-03-01#",
          "5, 3, 'Music', 1, 50, No, #2025-03-05#", "6, 4, 'Книги', 4, 300, Yes, #2025-04-01#",
          "7, 5, 'Music', 2, 820, No, Null", "8, 7, 'Книги', 1, 1000, Yes, #2025-05-05#"})
      exec(std::string("INSERT INTO Orders VALUES (") + values + ")");
  }

  // Each statement gives its rows (nothing for a change), or fails with the message given.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sql);
      try {
        if (!engine_->isRowReturning(U(c.sql))) exec(c.sql);
        EXPECT_EQ(engine_->isRowReturning(U(c.sql)) ? Rows(*engine_, c.sql) : "", c.answer);
      } catch (const jet::Error& e) {
        EXPECT_EQ(std::string(e.what()), c.answer);
      }
    }
  }
};

TEST_F(Conformance, Crosstab) {
  check({
      // the pivot values sorted, Yes (-1) before No (0); a cell without rows is empty
      {"TRANSFORM Sum(Qty) SELECT Category FROM Orders GROUP BY Category PIVOT Shipped",
       "Music\t5\t3|Книги\t7\t1|茶\t3\t\\N"},
      {"TRANSFORM Count(*) AS N SELECT c.City FROM Customers AS c INNER JOIN Orders AS o ON o.CustID = c.CustID "
       "GROUP BY c.City PIVOT Year(o.OrderDate)",
       "Reykjavík\t\\N\t1\t\\N|Αθήνα\t1\t\\N\t\\N|Казань\t\\N\t\\N\t1|Москва\t\\N\t2\t\\N|القاهرة\t\\N\t\\N\t1|北京\t\\N\t\\N\t2"},
      // IN fixes the columns and their order; a heading without rows stays empty
      {"TRANSFORM Sum(Qty) SELECT Year(OrderDate) AS Y FROM Orders WHERE OrderDate Is Not Null GROUP BY Year(OrderDate) "
       "PIVOT Category IN ('Книги', 'Sport', 'Music')",
       "2024\t3\t\\N\t5|2025\t5\t\\N\t1"},
      // a row total beside the cells, rows in the order asked
      {"TRANSFORM Sum(Amount) SELECT Category, Sum(Amount) AS Total FROM Orders GROUP BY Category ORDER BY Category DESC "
       "PIVOT Shipped IN (No, Yes)",
       "茶\t1200\t\\N\t1200|Книги\t3050\t850\t2200|Music\t970\t870\t100"},
      {"TRANSFORM Min(Qty) SELECT Category FROM Orders WHERE OrderDate < #2024-02-01# GROUP BY Category PIVOT OrderDate",
       "Music\t\\N\t5|Книги\t2\t\\N"},
      {"TRANSFORM Qty SELECT Category FROM Orders GROUP BY Category PIVOT Shipped",
       "The TRANSFORM expression of a crosstab query must use an aggregate function"},
      {"TRANSFORM Count(*) SELECT Category, Qty FROM Orders GROUP BY Category PIVOT Shipped",
       "You tried to execute a query that does not include the specified expression 'Qty' as part of an aggregate "
       "function."},
  });
  // the column headings: row headings first, then each pivot value as text ("<>" for Null)
  EXPECT_EQ(Columns(*engine_, "TRANSFORM Count(*) SELECT Category FROM Orders GROUP BY Category PIVOT Year(OrderDate)"),
            "Category:Text,<>:Long,2024:Long,2025:Long");
  EXPECT_EQ(Columns(*engine_, "TRANSFORM Max(Qty) SELECT Category FROM Orders WHERE CustID = 1 GROUP BY Category "
                              "PIVOT OrderDate"),
            "Category:Text,15.01.2024:Long,10.02.2024:Long");
}

TEST_F(Conformance, TopKeepsTies) {
  check({
      // four customers share the top rating: TOP does not choose between them
      {"SELECT CustID FROM (SELECT TOP 3 CustID, Rating FROM Customers ORDER BY Rating DESC) ORDER BY CustID", "1|2|3|4"},
      {"SELECT TOP 5 CustID FROM Customers ORDER BY Rating DESC, CustID", "1|2|3|4|5"},
      {"SELECT TOP 1 CustName FROM Customers ORDER BY Rating", "Анна"},
      {"SELECT Count(*) FROM (SELECT TOP 50 PERCENT CustID FROM Customers ORDER BY Rating DESC)", "4"},
      {"SELECT Count(*) FROM (SELECT TOP 10 PERCENT CustID FROM Customers ORDER BY Rating)", "1"},
      {"SELECT Count(*) FROM (SELECT TOP 2 CustID FROM Customers)", "2"},
      {"SELECT TOP 1 Category, Count(*) FROM Orders GROUP BY Category ORDER BY Count(*) DESC", "Книги\t4"},
      {"SELECT Category FROM (SELECT TOP 1 Category, Sum(Qty) AS N FROM Orders GROUP BY Category ORDER BY Sum(Qty) DESC) "
       "ORDER BY Category",
       "Music|Книги"},
      {"SELECT TOP 2 Rating FROM Customers ORDER BY 1", "1|2"},
      {"SELECT DISTINCT TOP 2 Rating FROM Customers ORDER BY Rating DESC", "5|3"},
  });
}

TEST_F(Conformance, DistinctRow) {
  check({
      // one row per customer row, not per name and not per joined row
      {"SELECT DISTINCTROW c.CustName FROM Customers c INNER JOIN Orders o ON o.CustID = c.CustID WHERE o.Amount > 800 "
       "ORDER BY c.CustName, c.CustID",
       "Ωμέγα|Анна|Анна|王芳"},
      {"SELECT DISTINCT c.CustName FROM Customers c INNER JOIN Orders o ON o.CustID = c.CustID WHERE o.Amount > 800 "
       "ORDER BY c.CustName",
       "Ωμέγα|Анна|王芳"},
      {"SELECT c.CustName FROM Customers c INNER JOIN Orders o ON o.CustID = c.CustID WHERE o.Amount > 800 "
       "ORDER BY c.CustName",
       "Ωμέγα|Анна|Анна|Анна|王芳"},
      {"SELECT DISTINCTROW c.* FROM Customers c INNER JOIN Orders o ON o.CustID = c.CustID WHERE o.Category = 'Книги' "
       "ORDER BY c.CustID",
       "1\tАнна\t5\tМосква|4\tأحمد\t5\tالقاهرة|7\tАнна\t1\tКазань"},
      // fields of every table selected, or one table: no effect
      {"SELECT DISTINCTROW c.CustName, o.Category FROM Customers c INNER JOIN Orders o ON o.CustID = c.CustID "
       "WHERE c.CustID = 1",
       "Анна\tКниги|Анна\tКниги"},
      {"SELECT DISTINCTROW CustName FROM Customers WHERE CustName = 'Анна'", "Анна|Анна"},
      {"SELECT DISTINCTROW TOP 1 c.Rating FROM Customers c INNER JOIN Orders o ON o.CustID = c.CustID ORDER BY c.Rating",
       "1"},
  });
}

TEST_F(Conformance, JetChecksAndErrors) {
  check({
      {"SELECT CustID, Count(*) FROM Orders",
       "You tried to execute a query that does not include the specified expression 'CustID' as part of an aggregate "
       "function."},
      {"SELECT Qty FROM Orders GROUP BY Category",
       "You tried to execute a query that does not include the specified expression 'Qty' as part of an aggregate "
       "function."},
      {"SELECT Category, Qty * 2 AS Twice FROM Orders GROUP BY Category",
       "You tried to execute a query that does not include the specified expression 'Qty * 2' as part of an aggregate "
       "function."},
      {"SELECT Category FROM Orders GROUP BY Category HAVING Qty > 1",
       "You tried to execute a query that does not include the specified expression 'Qty' as part of an aggregate "
       "function."},
      {"SELECT Category, Count(*) FROM Orders GROUP BY Category ORDER BY Category", "Music\t3|Книги\t4|茶\t1"},
      {"SELECT Year(OrderDate), Sum(Qty) + 1 FROM Orders WHERE OrderDate Is Not Null GROUP BY Year(OrderDate)",
       "2024\t9|2025\t10"},
      {"SELECT Count(*), Max(Amount) - Min(Amount) FROM Orders", "8\t1150"},
      {"SELECT CustName FROM Customers WHERE CustID = (SELECT CustID FROM Orders)",
       "At most one record can be returned by this subquery."},
      {"SELECT CustName FROM Customers WHERE CustID = (SELECT CustID FROM Orders WHERE OrderID = 4)", "王芳"},
      {"SELECT CustName, (SELECT Max(Qty) FROM Orders AS o WHERE o.CustID = c.CustID) FROM Customers AS c WHERE CustID < 3 "
       "ORDER BY CustID",
       "Анна\t2|Björk\t5"},
      {"SELECT CustID FROM Customers WHERE CustID = (SELECT CustID FROM Orders WHERE OrderID = 99)", ""},
      {"SELECT 'a' + 1 AS x FROM Orders", "Data type mismatch in criteria expression."},
      {"SELECT Qty - 'x' FROM Orders", "Data type mismatch in criteria expression."},
      {"SELECT TOP 1 '1' + 1, '2' * Qty, 'a' & 1, 'a' + 'b', '1' + '1', Null + 'a' FROM Orders ORDER BY OrderID",
       "2\t4\ta1\tab\t11\t\\N"},
  });
}

TEST_F(Conformance, FunctionsAndFormats) {
  check({
      {"SELECT Round(Atn(1) * 4, 10), Sin(0), Cos(0), Tan(0)", "3.1415926536\t0\t1\t0"},
      {"SELECT Hex(255), Hex(-1), Hex(-40000), Oct(8), Hex(Null) Is Null", "FF\tFFFF\tFFFF63C0\t10\t1"},
      {"SELECT MonthName(2), MonthName(12, True), WeekdayName(1), WeekdayName(1, True, 2)",
       "February\tDec\tSunday\tMon"},
      {"SELECT FormatNumber(1234.5), FormatNumber(-0.5, 1, 0, -1), FormatNumber(1234.567, 0, -1, 0, 0)",
       "1,234.50\t(.5)\t1235"},
      {"SELECT FormatCurrency(1234.5), FormatCurrency(-2), FormatPercent(0.256), FormatPercent(1, 0)",
       "1,234.50 р.\t-2.00 р.\t25.60%\t100%"},
      {"SELECT FormatDateTime(#2026-12-31 10:30#), FormatDateTime(#2026-12-31 10:30#, 1), "
       "FormatDateTime(#2026-12-31 10:30#, 2), FormatDateTime(#2026-12-31 10:30#, 3), FormatDateTime(#2026-12-31 10:30#, 4)",
       "31.12.2026 10:30:00\t31 December 2026\t31.12.2026\t10:30:00\t10:30"},
      {"SELECT StrConv('hello wORLD', 3), StrConv('abc', 1), StrConv('ΑΒΓ', 2)", "Hello World\tABC\tαβγ"},
      {"SELECT CVar(5), CVar('x'), IsEmpty(Null), IsEmpty(0)", "5\tx\t0\t0"},
      {"SELECT Partition(20, 0, 98, 5), Partition(-1, 0, 99, 5), Partition(150, 0, 99, 5)", "20:24\t   : -1\t100:   "},
      {"SELECT AscW('€'), AscW(ChrW(65535)), ChrW(1046), ChrW(-1) = ChrW(65535)", "8364\t-1\tЖ\t1"},
      {"SELECT Left$('abc', 2), UCase$('abc'), Mid$('abcdef', 2, 3), Trim$(' a '), Hex$(10)", "ab\tABC\tbcd\ta\tA"},
      {"SELECT Left$(Null, 1)", "Invalid use of Null"},
      {"SELECT Left(Null, 1) Is Null", "1"},
      // letter case of every script with case; the others stay as they are
      {"SELECT UCase('αβγ ωσς'), LCase('ÀÉÎ ΣΑΣ'), UCase('straße'), UCase('ǆ ǉ'), UCase('բարեւ')",
       "ΑΒΓ ΩΣΣ\tàéî σασ\tSTRAßE\tǄ Ǉ\tԲԱՐԵՒ"},
      {"SELECT UCase('ёлка Ґ'), LCase('ЁЛКА Ґ'), UCase('王芳 שלום مرحبا สวัสดี'), UCase('a😀b'), LCase('ǅ'), UCase('ქართ')",
       "ЁЛКА Ґ\tёлка ґ\t王芳 שלום مرحبا สวัสดี\tA😀B\tǆ\tქართ"},
      // text format characters
      {"SELECT Format('abc', '>'), Format('ab', '@@@@@'), Format('ab', '!@@@@@'), Format('ÀBC', '<'), Format('abc', '&&&&&')",
       "ABC\t   ab\tab   \tàbc\tabc"},
      {"SELECT Format('5551234', '@@@-@@@@'), Format('abcdef', '@@@'), Format('привет', '>')",
       "555-1234\tabcdef\tПРИВЕТ"},
      // named formats, with the regional settings the grid uses
      {"SELECT Format(1234.5, 'Currency'), Format(1234.5, 'Standard'), Format(1234.5, 'Fixed'), "
       "Format(1234.5, 'General Number'), Format(0.5, 'Percent'), Format(12345.678, 'Scientific')",
       "1,234.50 р.\t1,234.50\t1234.50\t1234.5\t50.00%\t1.23E+04"},
      {"SELECT Format(1, 'Yes/No'), Format(0, 'True/False'), Format(0, 'On/Off'), Format(-1, 'On/Off')",
       "Yes\tFalse\tOff\tOn"},
      {"SELECT Format(#2026-12-31 22:30#, 'General Date'), Format(#2026-12-31#, 'Short Date'), "
       "Format(#2026-12-31#, 'Long Date'), Format(#22:30:15#, 'Long Time'), Format(#22:30#, 'Medium Time'), "
       "Format(#22:30#, 'Short Time')",
       "31.12.2026 22:30:00\t31.12.2026\t31 December 2026\t22:30:15\t10:30 PM\t22:30"},
      {"SELECT CStr(#2026-12-31 10:30#), CStr(#2026-12-31#), CDate(CStr(#2026-01-02#)) = #2026-01-02#",
       "31.12.2026 10:30:00\t31.12.2026\t1"},
      // ALIKE: ANSI wildcards, Jet's own are plain characters there
      {"SELECT 'abc' ALIKE 'a%', 'abc' ALIKE 'a_c', 'a*c' ALIKE 'a*c', 'abc' ALIKE 'a*', 'abc' NOT ALIKE 'b%', "
       "'Привет' ALIKE 'при%'",
       "1\t1\t1\t0\t1\t1"},
      {"SELECT CustID FROM Customers WHERE City ALIKE '_осква' OR CustName ALIKE '%ö%' ORDER BY 1", "1|2"},
  });
}

TEST_F(Conformance, AlterColumn) {
  exec("CREATE TABLE Items (ID COUNTER PRIMARY KEY, Code TEXT(10), Qty TEXT(10), Made DATETIME, Note TEXT(50), "
       "Flag YESNO)");
  for (const char* values : {"'A1', '12', #2026-12-31#, 'Привет', Yes", "'B2', ' 7 ', #2024-02-29 10:30#, '王芳', No",
                             "'C3', Null, Null, 'שלום עולם', Yes"})
    exec(std::string("INSERT INTO Items (Code, Qty, Made, Note, Flag) VALUES (") + values + ")");
  check({
      // a value that does not convert, or does not fit, fails the statement and changes nothing
      {"ALTER TABLE Items ALTER COLUMN Code LONG", "Type mismatch: 'A1' is not a valid Long value for Code"},
      {"ALTER TABLE Items ALTER COLUMN Note TEXT(5)",
       "The text 'Привет' is longer than the 5 characters of column 'Note'"},
      {"ALTER TABLE Items ALTER COLUMN Qty LONG NOT NULL",
       "column \"Qty\" requires values, and a row has none"},
      {"ALTER TABLE Items ALTER COLUMN Missing LONG", "Unknown column 'Missing' in table 'Items'"},
      {"SELECT Code, Qty, Note FROM Items ORDER BY ID", "A1\t12\tПривет|B2\t 7 \t王芳|C3\t\\N\tשלום עולם"},
  });
  for (const char* alter : {"ALTER TABLE Items ALTER COLUMN Qty LONG", "ALTER TABLE Items ALTER Made TEXT(30)",
                            "ALTER TABLE Items ALTER COLUMN Note MEMO", "ALTER TABLE Items ALTER COLUMN Flag TEXT(5)",
                            "ALTER TABLE Items ALTER COLUMN Code TEXT(2) NOT NULL"})
    exec(alter);
  // the columns keep their places; the rows their other values and autonumbers
  EXPECT_EQ(Columns(*engine_, "SELECT * FROM Items"), "ID:Long,Code:Text,Qty:Long,Made:Text,Note:Memo,Flag:Text");
  check({
      {"SELECT * FROM Items ORDER BY ID",
       "1\tA1\t12\t31.12.2026\tПривет\tTrue|2\tB2\t7\t29.02.2024 10:30:00\t王芳\tFalse|3\tC3\t\\N\t\\N\tשלום עולם\tTrue"},
      {"SELECT Sum(Qty) + 1 FROM Items", "20"},
  });
  exec("INSERT INTO Items (Code, Qty) VALUES ('D4', 5)");
  EXPECT_EQ(Rows(*engine_, "SELECT ID, Qty FROM Items WHERE Code = 'D4'"), "4\t5");
  EXPECT_THROW(exec("INSERT INTO Items (Qty) VALUES (1)"), jet::Error);  // Code is required now
  // a memo back to text: its long values leave with the old rows
  exec("UPDATE Items SET Note = String(3000, 'ж') WHERE ID = 4");
  check({{"ALTER TABLE Items ALTER COLUMN Note TEXT(50)", "The text 'жжжжжжжжжжжжжжжжжжжжжжжжжжжжжж...' is longer than "
                                                         "the 50 characters of column 'Note'"}});
  exec("UPDATE Items SET Note = Null WHERE ID = 4");
  exec("ALTER TABLE Items ALTER COLUMN Note TEXT(50)");
  EXPECT_EQ(Columns(*engine_, "SELECT Note FROM Items"), "Note:Text");
  engine_.reset();
  db_.reset();
  const jet::write::CheckReport report = jet::write::CheckDatabase(dir_.path() / "made.mdb");
  EXPECT_TRUE(report.ok()) << (report.problems.empty() ? "" : report.problems.front());
  // an independent reader sees the new definition and the converted values
  if (!testsupport::HaveProgram("mdb-export")) GTEST_SKIP() << "mdb-export missing";
  const auto out = testsupport::RunCommand("mdb-export -d '|' " + (dir_.path() / "made.mdb").string() + " Items");
  EXPECT_EQ(out.out,
            "ID|Code|Qty|Made|Note|Flag\n1|\"A1\"|12|\"31.12.2026\"|\"Привет\"|\"True\"\n"
            "2|\"B2\"|7|\"29.02.2024 10:30:00\"|\"王芳\"|\"False\"\n3|\"C3\"|||\"שלום עולם\"|\"True\"\n4|\"D4\"|5|||\n");
}

}  // namespace

namespace {

// The crosstab Access saved in queryTestV2000 (TRANSFORM Count(Table2.col2), row headings
// Table2_1.col1, Table2.col3 and Avg(Table2_1.col2), PIVOT Table1.col1, a criterion on
// the average kept in WHERE), on a copy whose tables the test fills; opened the way the
// grid and the catalog open a saved query.
TEST(SavedCrosstab, RunsOnFilledCopy) {
  TABULON_REQUIRE_FIXTURE(fixture, "jet4/queryTestV2000.mdb");
  testsupport::TempDir dir;
  auto db = jet::Database::Open(dir.copy(fixture), {});
  jet::sql::Engine engine(*db);
  for (const char* row : {"Table1 VALUES ('20', 'a', 'a')", "Table1 VALUES ('30', 'b', 'b')", "Table1 VALUES ('05', 'c', 'c')",
                          "Table2 VALUES ('20', 'x', 'A')", "Table2 VALUES ('20', 'y', 'A')", "Table2 VALUES ('30', 'z', 'B')",
                          "Table2 VALUES ('05', 'w', 'C')", "Table3 VALUES ('1', '2', '3')"})
    engine.execute(U(std::string("INSERT INTO ") + row));
  // the same Table2 again as Table2_1, joined on its col3
  for (const char* row : {"('K1', '15', '20')", "('K2', '40', '30')", "('K3', '5', '30')", "(Null, '50', '20')"})
    engine.execute(U(std::string("INSERT INTO Table2 VALUES ") + row));
  EXPECT_EQ(Columns(engine, "SELECT * FROM [CrosstabQuery]"),
            "col1:Text,col3:Text,AvgOfcol2:Double,20:Long,30:Long");
  EXPECT_EQ(Rows(engine, "SELECT * FROM [CrosstabQuery]"), "K1\tA\t15\t2\t\\N|K2\tB\t40\t\\N\t1");
}

}  // namespace

namespace {

// A crosstab over an Access-made table gives the cells an independent reader's rows give.
TEST(CrosstabAgainstExport, CellsAreTheCountsOfTheExportedRows) {
  TABULON_REQUIRE_PROGRAM("mdb-export");
  TABULON_REQUIRE_FIXTURE(file, "jet4/compIndexTestV2000.mdb");
  // (row heading, column heading) -> rows, from mdb-export's lines "CD_AGENTE<tab>RS_AGENTE<tab>DC_AGENTE"
  std::map<std::pair<std::string, std::string>, int> expected;
  const auto exported = testsupport::RunCommand("mdb-export -H -Q -d '\t' '" + file.string() + "' Table1");
  ASSERT_EQ(exported.status, 0);
  std::istringstream lines(exported.out);
  for (std::string line; std::getline(lines, line);) {
    const auto tab1 = line.find('\t'), tab2 = line.rfind('\t');
    const std::string cd = line.substr(0, tab1), dc = line.substr(tab2 + 1);
    ++expected[{dc, cd.empty() ? "<>" : std::to_string(testsupport::LeadingNumber(cd).value_or(0) % 7)}];
  }
  ASSERT_EQ(expected.size(), 9u);  // "def" by 7 remainders, "ddd" and "efg" in one each
  auto db = OpenReadOnly(file);
  jet::sql::Engine engine(*db);
  auto rs = engine.query(U("TRANSFORM Count(*) SELECT DC_AGENTE FROM Table1 GROUP BY DC_AGENTE PIVOT CD_AGENTE Mod 7"));
  std::map<std::pair<std::string, std::string>, int> cells;
  while (rs->next()) {
    const std::string heading = text::Utf16ToUtf8(std::get<std::u16string>(rs->row()[0]));
    for (std::size_t i = 1; i < rs->columns().size(); ++i)
      if (const auto* n = std::get_if<std::int32_t>(&rs->row()[i]))
        cells[{heading, text::Utf16ToUtf8(rs->columns()[i].name)}] = *n;
  }
  EXPECT_EQ(cells, expected);
}

}  // namespace
