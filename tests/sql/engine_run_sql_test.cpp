// RunSql through the data layer and the SQL engine on fixture databases, and the
// command-line form that prints the same lines.
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "data/ado_query.h"
#include "data/connection.h"
#include "sql/run_sql.h"
#include "tests/sql/fake_results.h"
#include "tests/support/fixtures.h"
#include "text/cp1251.h"

namespace {

using Lines = std::vector<std::string>;

struct EngineRun {
  data::TADOConnection connection;
  data::TADOQuery adoQuery;
  sqltest::RecordingView view;

  EngineRun(const std::filesystem::path& file, const char* password = nullptr) {
    text::AnsiString cs = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + text::Utf8ToCp1251(file.string());
    if (password) cs += ";Jet OLEDB:Database Password=" + std::string(password);
    connection.SetConnectionString(cs);
    connection.Open();
    adoQuery.SetConnection(&connection);
  }
  Lines Run(const std::string& statement) {
    sql::AdoQuery query(adoQuery);
    sql::RunSql(text::Utf8ToCp1251(statement), query, view, view);
    return view.Utf8Lines();
  }
};

const Lines kTable1 = {"ID·Data", "- ·--- ", "1 ·One ", "2 ·Two ", "3 ·Thre", "Обработано записей: 3"};

TEST(RunSqlOnEngine, SelectPrintsTheFixedWidthTable) {
  TABULON_REQUIRE_FIXTURE(plain, "jet4/nopasswordV2000.mdb");
  TABULON_REQUIRE_FIXTURE(locked, "jet4/passwordV2000.mdb");
  EngineRun run(plain);
  EXPECT_EQ(run.Run("select ID, Data from Table1 order by ID "), kTable1);
  EXPECT_TRUE(run.view.messages.empty());
  EXPECT_TRUE(run.adoQuery.Active());  // stays open on its result
  EXPECT_EQ(run.Run("SELECT ID FROM Table1 WHERE ID > 100 "), (Lines{"Обработано записей: 0"}));

  EngineRun withPassword(locked, "password");
  EXPECT_EQ(withPassword.Run("select ID, Data from Table1 order by ID "), kTable1);
}

TEST(RunSqlOnEngine, RefusedStatementShowsTheEnginesMessage) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/nopasswordV2000.mdb");
  EngineRun run(file);
  EXPECT_TRUE(run.Run("select Nope from Table1 ").empty());
  ASSERT_EQ(run.view.messages.size(), 1u);
  const std::string message = text::Cp1251ToUtf8(run.view.messages[0]);
  EXPECT_EQ(message.rfind("ERROR! \nОписание ошибки: ", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("ERROR! \nОписание ошибки: ").size());
  EXPECT_FALSE(run.adoQuery.Active());
  EXPECT_EQ(run.adoQuery.SQL().Count(), 0);
  EXPECT_EQ(run.view.events.back(), "Enable");
}

// Runs setup statements; the engine's refusal as text, or nothing.
std::optional<std::string> ExecAll(data::TADOQuery& query, std::initializer_list<const char*> statements) {
  try {
    for (const char* statement : statements) {
      query.Close();
      query.SQL().Clear();
      query.SQL().Add(statement);
      query.ExecSQL();
    }
  } catch (const text::Exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

TEST(RunSqlOnEngine, WorkedExamplesOnATableTheTestCreates) {
  TABULON_REQUIRE_FIXTURE(empty, "jet4/emptyV2000.mdb");
  testsupport::TempDir dir;
  EngineRun run(dir.copy(empty));
  if (const auto refused = ExecAll(run.adoQuery,
                                 {"CREATE TABLE goods (code TEXT(10), title TEXT(50))",
                                  "INSERT INTO goods (code, title) VALUES ('A-100', 'Lamp')",
                                  "INSERT INTO goods (code, title) VALUES ('B-2', 'Chair')",
                                  "INSERT INTO goods (code, title) VALUES ('C-35', 'Writing desk')"}))
    GTEST_SKIP() << "the engine cannot write the test table yet: " << *refused;

  const std::vector<text::AnsiString> memo1 = {"select code, title", "from goods"};
  sql::AdoQuery query(run.adoQuery);
  sql::SpeedButton6Click(memo1, [&](const text::AnsiString& statement) {
    sql::RunSql(statement, query, run.view, run.view);
  });
  EXPECT_EQ(run.view.Utf8Lines(), (Lines{"code ·title", "---- ·---- ", "A-100·Lamp ", "B-2  ·Chair",
                                         "C-35 ·Writi", "Обработано записей: 3"}));
  EXPECT_EQ(run.Run("UPDATE goods SET title = 'Lamp' WHERE code = 'B-2' "),
            (Lines{"Обработано записей: 1"}));
  // select at position 10 or later: executed, the count is the rows inserted
  EXPECT_EQ(run.Run("INSERT INTO goods (code, title) SELECT code, title FROM goods WHERE code <> 'C-35' "),
            (Lines{"Обработано записей: 2"}));
  // a NULL first value takes the width of its name; a first value shorter than the
  // name does too, and later longer values are cut to it
  EXPECT_EQ(run.Run("INSERT INTO goods (code) VALUES ('0') "), (Lines{"Обработано записей: 1"}));
  EXPECT_EQ(run.Run("SELECT title, code FROM goods WHERE code < 'B' ORDER BY code, title "),
            (Lines{"title·code", "---- ·--- ", "     ·0   ", "Lamp ·A-10", "Lamp ·A-10",
                   "Обработано записей: 3"}));
  EXPECT_TRUE(run.view.messages.empty());
  // a crosstab prints its rows: the pivot values are the columns after the row headings
  EXPECT_EQ(run.Run("TRANSFORM Count(*) SELECT title FROM goods WHERE code <> '0' GROUP BY title PIVOT Len(code) "),
            (Lines{"title·3·4·5", "---- ·- ·- ·- ", "Lamp ·2· ·2", "Writi· ·1· ", "Обработано записей: 2"}));
  EXPECT_TRUE(run.view.messages.empty());
}

TEST(RunSqlOnEngine, CommandLinePrintsTheSameLines) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/nopasswordV2000.mdb");
  const auto cli = testsupport::BinaryDir() / "cli" / "tabulon-cli";
  if (!std::filesystem::exists(cli)) GTEST_SKIP() << "tabulon-cli not built";
  const std::string run = "'" + cli.string() + "' run '" + file.string() + "' ";
  auto result = testsupport::RunCommand(run + "'select ID, Data\n  from Table1 order by ID'");
  EXPECT_EQ(result.status, 0);
  std::string expected;
  for (const auto& line : kTable1) expected += line + "\n";
  EXPECT_EQ(result.out, expected);

  result = testsupport::RunCommand(run + "'select Nope from Table1' 2>&1");
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(result.out.rfind("ERROR! \nОписание ошибки: ", 0), 0u) << result.out;
}

}  // namespace
