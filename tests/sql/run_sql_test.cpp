// RunSql rendering over rows the test gives: the worked examples, width rules, the
// count line, failures, and the statement helpers.
#include <gtest/gtest.h>

#include "sql/run_sql.h"
#include "tests/sql/fake_results.h"
#include "text/cp1251.h"

namespace {

using sqltest::RecordingView;
using sqltest::RowsQuery;
using Lines = std::vector<std::string>;

const std::vector<std::string> kSuccessEvents = {
    "Disable", "Color 12632256", "Cursor -14", "Clear", "Color 4278190085", "Cursor 0",
    "FontSize 9", "Repaint", "FontSize 10", "Repaint", "Focus", "Enable"};

std::string Count(int n) { return "Обработано записей: " + std::to_string(n); }

TEST(RunSql, WorkedSelectExample) {
  const std::vector<text::AnsiString> memo1 = {"select code, title", "from goods"};
  RowsQuery query;
  query.names = {"code", "title"};
  query.rows = {{"A-100", "Lamp"}, {"B-2", "Chair"}, {"C-35", "Writing desk"}};
  RecordingView view;
  sql::SpeedButton6Click(memo1, [&](const text::AnsiString& statement) {
    sql::RunSql(statement, query, view, view);
  });
  EXPECT_EQ(view.Utf8Lines(), (Lines{"code ·title", "---- ·---- ", "A-100·Lamp ", "B-2  ·Chair",
                                     "C-35 ·Writi", Count(3)}));
  EXPECT_EQ(view.events, kSuccessEvents);
  EXPECT_EQ(query.statement, (std::vector<text::AnsiString>{"select code, title from goods "}));
  EXPECT_EQ(query.calls, (std::vector<std::string>{"ClearStatement", "Close", "Open"}));
  EXPECT_TRUE(query.open);  // stays open on its result
}

TEST(RunSql, WorkedUpdateExampleExecutes) {
  RowsQuery query;
  query.affected = 1;
  RecordingView view;
  sql::RunSql("UPDATE goods SET title = 'Lamp' WHERE code = 'B-2' ", query, view, view);
  EXPECT_EQ(view.Utf8Lines(), (Lines{Count(1)}));
  EXPECT_EQ(query.calls, (std::vector<std::string>{"ClearStatement", "Close", "ExecSQL"}));
  EXPECT_EQ(view.events, kSuccessEvents);
}

TEST(RunSql, WidthRules) {
  struct Case {
    const char* what;
    std::vector<text::AnsiString> names;
    std::vector<std::vector<text::AnsiString>> rows;
    Lines expected;
    std::optional<int> recordCount = std::nullopt;
  };
  const Case cases[] = {
      {"NULL first value takes the name's width; a later long value is cut",
       {"name", "n"}, {{"", "1"}, {"longer value", "22"}},
       {"name·n", "--- ·- ", "    ·1", "long·2", Count(2)}},
      {"one-character names over one-character values",
       {"a", "b"}, {{"x", "y"}},
       {"a·b", "- ·- ", "x·y", Count(1)}},
      {"an untrimmed name padded to a longer first value",
       {" id"}, {{"12345"}, {"7"}},
       {" id  ", "---- ", "12345", "7    ", Count(2)}},
      {"a trimmed name as long as the value is written trimmed",
       {" nm ", "x"}, {{"ab", ""}},
       {"nm·x", "- ·- ", "ab· ", Count(1)}},
      {"no rows: no header, no rule", {"code"}, {}, {Count(0)}},
      {"the count is RecordCount, not the printed lines",
       {"c"}, {{"1"}}, {"c", "- ", "1", Count(7)}, 7},
      {"Cyrillic values count one character each",
       {"t"}, {{text::Utf8ToCp1251("Ёж")}, {text::Utf8ToCp1251("Щука")}},
       {"t ", "- ", "Ёж", "Щу", Count(2)}},
  };
  for (const auto& c : cases) {
    RowsQuery query;
    query.names = c.names;
    query.rows = c.rows;
    query.recordCount = c.recordCount;
    RecordingView view;
    sql::RunSql("select * from t", query, view, view);
    EXPECT_EQ(view.Utf8Lines(), c.expected) << c.what;
    EXPECT_TRUE(view.messages.empty()) << c.what;
  }
}

TEST(RunSql, FailuresShowTheErrorBoxAndWriteNoCountLine) {
  {  // the database refuses the statement
    RowsQuery query;
    query.execFails = true;
    RecordingView view;
    sql::RunSql("select * from nowhere ", query, view, view);
    EXPECT_TRUE(view.lines.empty());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(text::Cp1251ToUtf8(view.messages[0]),
              "ERROR! \nОписание ошибки: Syntax error in FROM clause.");
    EXPECT_EQ(view.events, (std::vector<std::string>{"Disable", "Color 12632256", "Cursor -14",
                                                     "Clear", "Message", "Enable"}));
    EXPECT_TRUE(query.statement.empty());
    EXPECT_FALSE(query.open);
  }
  {  // a failure while reading rows keeps what was printed
    RowsQuery query;
    query.names = {"v"};
    query.rows = {{"1"}, {"2"}, {"3"}};
    query.failAtRow = 2;
    RecordingView view;
    sql::RunSql("select v from t", query, view, view);
    EXPECT_EQ(view.Utf8Lines(), (Lines{"v", "- ", "1", "2"}));
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.events.back(), "Enable");
  }
  {  // an executed statement that fails
    RowsQuery query;
    query.execFails = true;
    RecordingView view;
    sql::RunSql("     ", query, view, view);
    EXPECT_EQ(text::Cp1251ToUtf8(view.messages.at(0)),
              "ERROR! \nОписание ошибки: Invalid SQL statement.");
  }
}

TEST(RunSql, MoreColumnsThanTheWidthTableIsRefused) {
  RowsQuery query;
  query.names.assign(sql::kMaxResultColumns + 1, "c");
  query.rows = {std::vector<text::AnsiString>(sql::kMaxResultColumns + 1, "1")};
  RecordingView view;
  sql::RunSql("select * from wide", query, view, view);
  EXPECT_TRUE(view.lines.empty());
  ASSERT_EQ(view.messages.size(), 1u);
  const std::string message = text::Cp1251ToUtf8(view.messages[0]);
  EXPECT_NE(message.find("10001"), std::string::npos) << message;
  EXPECT_NE(message.find("10000"), std::string::npos) << message;

  query.names.resize(sql::kMaxResultColumns);
  query.rows[0].resize(sql::kMaxResultColumns);
  RecordingView full;
  sql::RunSql("select * from wide", query, full, full);
  EXPECT_TRUE(full.messages.empty());
  EXPECT_EQ(full.lines.size(), 4u);
}

// The first word decides, after blanks, line breaks and opening brackets.
TEST(IsSelectStatement, Cases) {
  struct Case { const char* text; bool select; };
  const Case cases[] = {
      {"select * from t", true},
      {"SELECT * FROM t", true},
      {" SELECT 1", true},
      {"  \r\n\tSeLeCt 1", true},
      {"(select a from t) union (select b from u)", true},
      {"(((((((((((select 1", true},
      {"( \n select 1", true},
      {"select*from t", true},
      {"select", true},
      {"update selectx set a=5", false},  // "select" inside another statement's text
      {"selectx from t", false},
      {"select_1", false},
      {" TRANSFORM Count(*) SELECT a FROM t GROUP BY a PIVOT b", true},
      {"transform", true},
      {"transformer", false},
      {"insert into t select * from u", false},
      {"update t set a = 1", false},
      {"delete from selection", false},
      {"-- select\nupdate t set a = 1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sql::IsSelectStatement(c.text), c.select) << c.text;
}

TEST(PadOrTruncate, Cases) {
  struct Case { const char* source; const char* fill; int width; const char* out; };
  const Case cases[] = {
      {"abc", " ", 5, "abc  "}, {"abcdef", " ", 3, "abc"}, {"abc", " ", 3, "abc"},
      {"", "-", 0, "-"},        {"", "-", -4, "-"},        {"abc", "-", 0, "a"},
      {"", "-", 4, "----"},     {"a", "xy", 3, "axyxy"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sql::PadOrTruncate(c.source, c.fill, c.width), c.out) << c.source << "/" << c.width;
}

TEST(SpeedButton6Click, CollectsTrimmedLinesAndRunsAboveThreeCharacters) {
  struct Case { std::vector<text::AnsiString> lines; const char* collected; bool runs; };
  const Case cases[] = {
      {{"select *", "  from goods\t"}, "select * from goods ", true},
      {{"ab"}, "ab ", false},
      {{"abc"}, "abc ", true},
      {{"", "", ""}, "   ", false},
      {{"", "", "", ""}, "    ", true},
      {{}, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sql::CollectStatement(c.lines), c.collected);
    std::vector<text::AnsiString> ran;
    sql::SpeedButton6Click(c.lines, [&](const text::AnsiString& s) { ran.push_back(s); });
    EXPECT_EQ(ran.size(), c.runs ? 1u : 0u) << c.collected;
    if (c.runs) {
      EXPECT_EQ(ran[0], c.collected);
    }
  }
}

TEST(SplitEditorLines, TheLineAfterAFinalBreakIsNoLine) {
  struct Case { const char* text; std::vector<text::AnsiString> lines; bool runs; };
  const Case cases[] = {
      {"select *\nfrom goods", {"select *", "from goods"}, true},
      {"select *\nfrom goods\n", {"select *", "from goods"}, true},
      {"ab", {"ab"}, false},
      {"ab\n", {"ab"}, false},  // Enter after two letters still collects three characters
      {"abc\n", {"abc"}, true},
      {"\n\n\n", {"", "", ""}, false},
      {"\n\n\n\n", {"", "", "", ""}, true},
      {"a\n\nb\n", {"a", "", "b"}, true},
      {"\n", {""}, false},
      {"", {}, false},
  };
  for (const auto& c : cases) {
    const auto lines = sql::SplitEditorLines(c.text);
    EXPECT_EQ(lines, c.lines) << c.text;
    bool ran = false;
    sql::SpeedButton6Click(lines, [&](const text::AnsiString&) { ran = true; });
    EXPECT_EQ(ran, c.runs) << c.text;
  }
}

}  // namespace
