// The structure report of real Jet 4 files, read through the data layer's catalog and
// checked against what mdbtools says of the same files: tables and their kinds,
// columns with their types, indexes and foreign keys. Also the table report of a
// fixture table, and the command-line forms of both.
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "data/ado_query.h"
#include "data/ado_table.h"
#include "data/connection.h"
#include "jet/database.h"
#include "reports/ado_table_dataset.h"
#include "reports/connection_catalog.h"
#include "tests/reports/fake_info_view.h"
#include "tests/reports/goods_sample.h"
#include "tests/reports/worked_example.h"
#include "tests/support/fixtures.h"
#include "text/cp1251.h"

namespace {

struct Box : reports::FailureBox {
  reports::FailureAnswer Ask(const text::AnsiString&, const text::AnsiString& t) override {
    ADD_FAILURE() << "failure box: " << t;
    return reports::FailureAnswer::Yes;
  }
};

void Open(data::TADOConnection& connection, const std::filesystem::path& file) {
  connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                 text::Utf8ToCp1251(file.string()));
  connection.Open();
}

std::string StructureReportOf(const std::filesystem::path& file) {
  data::TADOConnection connection;
  Open(connection, file);
  reportstest::FakeInfoView view;
  Box box;
  reports::SpeedButton2Click(view, connection, box);
  return text::Cp1251ToUtf8(view.memo3);
}

// The report read back into its parts.
struct ReportedIndex {
  bool primaryKey = false;
  std::vector<std::string> columns;
};
struct ReportedTable {
  std::string type;
  std::string group;
  std::vector<std::pair<std::string, std::string>> columns;  // name, "typeword size"
  std::map<std::string, ReportedIndex> indexes;
  std::vector<std::pair<std::string, std::vector<std::string>>> foreignKeys;
};

std::map<std::string, ReportedTable> ParseReport(const std::string& report, int& count) {
  std::map<std::string, ReportedTable> tables;
  std::istringstream in(report);
  std::string line, group, section, lastGroupLine;
  ReportedTable* table = nullptr;
  std::vector<std::string>* members = nullptr;
  const std::regex countLine(R"(DataBase Tables \((\d+) items\)\r?)");
  const std::regex tableLine(R"((\S.*) \(Type:(.*)\)\r?)");
  const std::regex columnLine(R"( {12}(.*) \(Type:(\w+).*  Size:(-?\d+)\)\r?)");
  const std::regex indexLine(R"( {12}(.*)   \(Type: (PrimaryKey|noPK), (?:Unique|noUnique)\).*\r?)");
  const std::regex keyLine(R"( {12}(.*) \(Type:(\w+)\).*\r?)");
  bool afterSeparator = false, inHeading = false;
  std::smatch m;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A group heading is a description line between two separator lines.
    if (line.rfind("++++", 0) == 0) {
      afterSeparator = !inHeading;
      inHeading = false;
      continue;
    }
    if (std::regex_match(line, m, countLine)) {
      count = std::stoi(m[1]);
      afterSeparator = false;
      continue;
    }
    if (afterSeparator) {
      group = line;
      afterSeparator = false;
      inHeading = true;
      table = nullptr;
      continue;
    }
    if (line.empty()) { table = nullptr; continue; }
    if (!table) {
      EXPECT_TRUE(std::regex_match(line, m, tableLine)) << line;
      table = &tables[m[1]];
      table->type = m[2];
      table->group = group;
      continue;
    }
    if (line.rfind("     Table", 0) == 0) { section = line.substr(10, line.find(' ', 10) - 10); continue; }
    if (line.rfind(std::string(20, ' '), 0) == 0) {
      if (members) members->push_back(line.substr(20));
      else ADD_FAILURE() << "member line outside an index or key: " << line;
      continue;
    }
    if (section == "Columns" && std::regex_match(line, m, columnLine)) {
      table->columns.emplace_back(m[1], std::string(m[2]) + " " + std::string(m[3]));
    } else if (section == "Indexes" && std::regex_match(line, m, indexLine)) {
      auto& index = table->indexes[m[1]];
      index.primaryKey = m[2] == "PrimaryKey";
      members = &index.columns;
    } else if (section == "Keys" && std::regex_match(line, m, keyLine)) {
      static std::vector<std::string> ignored;
      if (m[2] == "KeyForeign") {
        table->foreignKeys.emplace_back(m[1], std::vector<std::string>{});
        members = &table->foreignKeys.back().second;
      } else {
        ignored.clear();
        members = &ignored;
      }
    } else {
      ADD_FAILURE() << "unexpected line in " << section << ": " << line;
    }
  }
  return tables;
}

std::set<std::string> LinesOf(const std::string& command) {
  std::set<std::string> out;
  std::istringstream in(testsupport::RunCommand(command).out);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.insert(l);
  return out;
}

// What mdbtools' Access schema calls the column types the report names.
std::string MdbToolsType(const std::string& word, const std::string& size) {
  static const std::map<std::string, std::string> names = {
      {"adBoolean", "Boolean"},       {"adUnsignedTinyInt", "Byte"}, {"adSmallInt", "Integer"},
      {"adInteger", "Long Integer"},  {"adCurrency", "Currency"},    {"adSingle", "Single"},
      {"adDouble", "Double"},         {"adDate", "DateTime"},        {"adBinary", "Binary"},
      {"adVarBinary", "Binary"},      {"adLongVarBinary", "OLE"},    {"adLongVarWChar", "Memo/Hyperlink"},
      {"adGUID", "Replication ID"},   {"adNumeric", "Numeric"}};
  if (word == "adVarWChar" || word == "adWChar") return "Text (" + size + ")";
  const auto it = names.find(word);
  return it == names.end() ? "?" + word : it->second;
}

void CheckAgainstMdbTools(const std::filesystem::path& file, bool hasIndexes) {
  SCOPED_TRACE(file.filename().string());
  const std::string q = "'" + file.string() + "'";
  int count = -1;
  const auto tables = ParseReport(StructureReportOf(file), count);
  ASSERT_FALSE(tables.empty());
  EXPECT_EQ(count, static_cast<int>(tables.size()));

  // Tables and their kinds.
  const auto all = LinesOf("mdb-tables -S -1 " + q);
  const auto user = LinesOf("mdb-tables -1 " + q);
  const auto queries = LinesOf("mdb-queries -1 " + q + " 2>/dev/null");
  for (const auto& name : all) {
    ASSERT_TRUE(tables.count(name)) << name;
    const auto& t = tables.at(name);
    if (user.count(name)) {
      EXPECT_EQ(t.type, "TABLE") << name;
      EXPECT_EQ(t.group, "A table developed by or for your application") << name;
    } else {
      EXPECT_TRUE(t.type == "SYSTEM TABLE" || t.type == "ACCESS TABLE") << name << " " << t.type;
    }
  }
  for (const auto& [name, t] : tables) {
    if (all.count(name)) continue;
    EXPECT_EQ(t.type, "VIEW") << name;
    EXPECT_TRUE(queries.count(name)) << name << " is not a query mdbtools knows";
  }

  // Columns with their types, for every user table.
  for (const auto& name : user) {
    std::vector<std::pair<std::string, std::string>> expected;
    std::istringstream schema(
        testsupport::RunCommand("mdb-schema --no-indexes --no-relations -T '" + name + "' " + q + " access").out);
    const std::regex column(R"(\s*\[(.*)\]\s+(.*?),?\s*)");
    std::smatch m;
    for (std::string l; std::getline(schema, l);)
      if (std::regex_match(l, m, column)) expected.emplace_back(m[1], m[2]);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& [col, typeAndSize] : tables.at(name).columns) {
      const auto blank = typeAndSize.find(' ');
      got.emplace_back(col, MdbToolsType(typeAndSize.substr(0, blank), typeAndSize.substr(blank + 1)));
    }
    EXPECT_EQ(got, expected) << name;
  }

  // Indexes and primary keys, foreign keys (mdbtools' MySQL schema names them).
  std::istringstream schema(
      testsupport::RunCommand("mdb-schema --indexes --relations " + q + " mysql 2>/dev/null").out);
  const std::regex index(R"(ALTER TABLE `(.*)` ADD (?:UNIQUE )?INDEX `(.*)` \((.*)\);)");
  const std::regex primary(R"(ALTER TABLE `(.*)` ADD PRIMARY KEY \((.*)\);)");
  const std::regex foreign(R"(ALTER TABLE `(.*)` ADD CONSTRAINT `.*` FOREIGN KEY \((.*)\) REFERENCES.*)");
  auto columnsOf = [](std::string list) {
    std::vector<std::string> cols;
    const std::regex name(R"(`([^`]*)`)");
    for (std::sregex_iterator it(list.begin(), list.end(), name), end; it != end; ++it)
      cols.push_back((*it)[1]);
    return cols;
  };
  int checked = 0;
  std::smatch m;
  for (std::string l; std::getline(schema, l);) {
    if (std::regex_match(l, m, index)) {
      const auto& t = tables.at(m[1]);
      ASSERT_TRUE(t.indexes.count(m[2])) << l;
      EXPECT_EQ(t.indexes.at(m[2]).columns, columnsOf(m[3])) << l;
    } else if (std::regex_match(l, m, primary)) {
      const auto& t = tables.at(m[1]);
      bool found = false;
      for (const auto& [n, ix] : t.indexes) found |= ix.primaryKey && ix.columns == columnsOf(m[2]);
      EXPECT_TRUE(found) << l;
    } else if (std::regex_match(l, m, foreign)) {
      const auto& t = tables.at(m[1]);
      bool found = false;
      for (const auto& [n, cols] : t.foreignKeys) found |= cols == columnsOf(m[2]);
      EXPECT_TRUE(found) << l;
    } else {
      continue;
    }
    ++checked;
  }
  EXPECT_EQ(checked > 0, hasIndexes);
}

TEST(StructureReportOfFixtures, AgreesWithMdbTools) {
  TABULON_REQUIRE_PROGRAM("mdb-schema");
  const std::pair<const char*, bool> files[] = {{"jet4/indexTestV2000.mdb", true},
                                                 {"jet4/queryTestV2000.mdb", false}};
  for (const auto& [name, hasIndexes] : files) {
    auto file = testsupport::Fixture(name);
    if (!file) GTEST_SKIP() << "fixture missing: " << name;
    CheckAgainstMdbTools(*file, hasIndexes);
  }
}

TEST(StructureReportOfFixtures, QueriesAreViewsAndTheCommandLinePrintsTheSameText) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/queryTestV2000.mdb");
  const std::string report = StructureReportOf(file);
  int count = 0;
  const auto tables = ParseReport(report, count);
  ASSERT_TRUE(tables.count("SelectQuery"));
  EXPECT_EQ(tables.at("SelectQuery").group, "A table from a row-returning, nonparameterized query");

  const auto cli = testsupport::BinaryDir() / "cli" / "tabulon-cli";
  if (!std::filesystem::exists(cli)) GTEST_SKIP() << "tabulon-cli not built";
  const auto result = testsupport::RunCommand("'" + cli.string() + "' report '" + file.string() + "'");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::regex_replace(report, std::regex("\r\n"), "\n") + "\n");
}

TEST(TableReportOfFixtures, ColumnsTypesAndCount) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/indexTestV2000.mdb");
  data::TADOConnection connection;
  Open(connection, file);
  data::TADOTable table;
  table.SetConnection(&connection);
  reportstest::FakeInfoView view;
  const std::vector<text::AnsiString> items = {" Table2 "};
  reports::ShowTableInfo(view, connection, {items, 0}, table);
  const std::string rows =
      std::to_string(LinesOf("mdb-export -H '" + file.string() + "' Table2").size());
  EXPECT_EQ(text::Cp1251ToUtf8(view.memo3),
            "Таблица Table2\r\n--------------------------------\r\nКолонки таблицы:\r\n"
            "--------------------------------\r\nid\t\tInteger (4)\r\ndata\t\tWideString (102)\r\n"
            "--------------------------------\r\nЗаписей: " + rows + "\r\n");
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.TableName(), "Table2");

  const auto cli = testsupport::BinaryDir() / "cli" / "tabulon-cli";
  if (!std::filesystem::exists(cli)) GTEST_SKIP() << "tabulon-cli not built";
  const auto result = testsupport::RunCommand("'" + cli.string() + "' info '" + file.string() + "' Table2");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::regex_replace(text::Cp1251ToUtf8(view.memo3), std::regex("\r\n"), "\n"));
}

TEST(TableReportOfFixtures, GoodsSampleOnATableTheTestCreates) {
  TABULON_REQUIRE_FIXTURE(empty, "jet4/emptyV2000.mdb");
  testsupport::TempDir dir;
  data::TADOConnection connection;
  Open(connection, dir.copy(empty));
  data::TADOQuery query;
  query.SetConnection(&connection);
  try {
    for (const char* statement :
         {"CREATE TABLE goods (id COUNTER, code TEXT(10), price CURRENCY, in_stock YESNO, notes MEMO)",
          "INSERT INTO goods (code, price, in_stock, notes) VALUES ('A-100', 12.5, True, 'x')",
          "INSERT INTO goods (code, price, in_stock) VALUES ('B-2', 3, False)",
          "INSERT INTO goods (code) VALUES ('C-35')"}) {
      query.SQL().Clear();
      query.SQL().Add(statement);
      query.ExecSQL();
    }
  } catch (const text::Exception& e) {
    GTEST_SKIP() << "the engine cannot write the test table yet: " << e.what();
  }
  data::TADOTable table;
  table.SetConnection(&connection);
  reportstest::FakeInfoView view;
  const std::vector<text::AnsiString> items = {"goods"};
  reports::ShowTableInfo(view, connection, {items, 0}, table);
  EXPECT_EQ(text::Cp1251ToUtf8(view.memo3),
            reportstest::kGoodsReportUtf8);
}

TEST(StructureReportOfFixtures, WorkedExampleOnATableTheTestCreates) {
  TABULON_REQUIRE_FIXTURE(empty, "jet4/emptyV2000.mdb");
  testsupport::TempDir dir;
  const auto file = dir.copy(empty);
  {
    data::TADOConnection connection;
    Open(connection, file);
    data::TADOQuery query;
    query.SetConnection(&connection);
    query.SQL().Add("CREATE TABLE Clients (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, "
                    "Price CURRENCY DEFAULT 0)");
    try {
      query.ExecSQL();
    } catch (const text::Exception& e) {
      GTEST_SKIP() << "the engine cannot write the test table yet: " << e.what();
    }
  }
  const std::string report = StructureReportOf(file);
  const auto group = report.find("\r\n++++") + 2;
  const auto next = report.find("\r\n++++", report.find("Clients (Type:"));
  EXPECT_EQ(report.substr(group, next - group), reportstest::kClientsGroupText);
}

// The table report's type text and size for a column type as mdbtools' Access schema
// writes it ("Text (50)", "Numeric (18, 0)", ...).
std::string ReportTypeOf(const std::string& mdbType) {
  static const std::map<std::string, std::string> fixed = {
      {"Boolean", "Boolean   (2)"},  {"Byte", "Word     (2)"},    {"Integer", "Smallint (2)"},
      {"Long Integer", "Integer (4)"}, {"Single", "Float    (8)"},  {"Double", "Float    (8)"},
      {"DateTime", "DateTime (8)"},   {"Currency", "BCD      (34)"}, {"Replication ID", "?-35 (39)"}};
  std::smatch m;
  const std::string type = std::regex_replace(mdbType, std::regex(" NOT NULL$"), "");
  if (const auto it = fixed.find(type); it != fixed.end()) return it->second;
  if (std::regex_match(type, m, std::regex(R"(Text \((\d+)\))")))
    return "WideString (" + std::to_string(2 * std::stoi(m[1]) + 2) + ")";
  if (std::regex_match(type, m, std::regex(R"(Numeric \((\d+), (\d+)\))")))
    return m[2] == "0" && std::stoi(m[1]) < 10 ? "Integer (4)" : "BCD      (34)";
  if (type.rfind("Memo/Hyperlink", 0) == 0) return "?-39 (0)";
  if (type.rfind("OLE", 0) == 0) return "Blob    (0)";
  return "? " + type;
}

TEST(TableReportOfFixtures, EveryUserTableAgreesWithMdbTools) {
  TABULON_REQUIRE_PROGRAM("mdb-count");
  const auto files = testsupport::Jet4Fixtures();
  if (files.empty()) GTEST_SKIP() << "no fixtures";
  int tablesChecked = 0;
  for (const auto& file : files) {
    if (file.filename() == "passwordV2000.mdb") continue;
    SCOPED_TRACE(file.filename().string());
    const std::string q = "'" + file.string() + "'";
    data::TADOConnection connection;
    Open(connection, file);
    jet::Database::OpenOptions readOnly;
    readOnly.readOnly = true;
    const auto database = jet::Database::Open(file, readOnly);  // which columns are fixed-length
    for (const auto& name : LinesOf("mdb-tables -1 " + q)) {
      const auto definition = database->table(text::Utf8ToUtf16(name));
      std::string expected = "Таблица " + name + "\r\n--------------------------------\r\n"
                             "Колонки таблицы:\r\n--------------------------------\r\n";
      std::istringstream schema(testsupport::RunCommand(
          "mdb-schema --no-indexes --no-relations -T '" + name + "' " + q + " access 2>/dev/null").out);
      // Autonumber columns are the SERIAL ones of the PostgreSQL schema, in column order.
      std::vector<bool> serial;
      std::istringstream pg(testsupport::RunCommand(
          "mdb-schema --no-indexes --no-relations -T '" + name + "' " + q + " postgres 2>/dev/null").out);
      const std::regex pgColumn(R"(\s*"[^"]*"\s+(\w+).*)");
      std::smatch m;
      for (std::string l; std::getline(pg, l);)
        if (std::regex_match(l, m, pgColumn)) serial.push_back(m[1] == "SERIAL");
      const std::regex column(R"(\s*\[(.*)\]\s+(.*?),?\s*)");
      std::size_t index = 0;
      for (std::string l; std::getline(schema, l);) {
        if (!std::regex_match(l, m, column)) continue;
        const bool autoNumber = index < serial.size() && serial[index];
        ++index;
        const jet::ColumnDef* column = definition->column(text::Utf8ToUtf16(m[1].str()));
        const bool fixed = column && column->fixedLength;
        std::string type = autoNumber ? "AutoInc (4)" : ReportTypeOf(m[2]);
        if (fixed && column->type == jet::ColumnType::Text) type = "?-38 (" + std::to_string(2 * column->textChars() + 2) + ")";
        if (fixed && column->type == jet::ColumnType::Binary) type = "Bytes    (" + std::to_string(column->length) + ")";
        expected += std::string(m[1]) + "\t\t" + type + "\r\n";
      }
      const std::string count = testsupport::RunCommand("mdb-count " + q + " '" + name + "'").out;
      expected += "--------------------------------\r\nЗаписей: " + count.substr(0, count.find('\n')) + "\r\n";

      data::TADOTable table;
      table.SetConnection(&connection);
      reportstest::FakeInfoView view;
      const std::vector<text::AnsiString> items = {text::Utf8ToCp1251(name)};
      reports::ShowTableInfo(view, connection, {items, 0}, table);
      EXPECT_EQ(text::Cp1251ToUtf8(view.memo3), expected) << name;
      ++tablesChecked;
    }
  }
  EXPECT_GT(tablesChecked, 10);
}

}  // namespace
