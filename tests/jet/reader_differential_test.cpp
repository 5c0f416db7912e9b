// What the reader reads equals what mdbtools' mdb-export reads, for every user table of
// every Jet 4 fixture.
//
// Forms are brought together before comparing: numbers are parsed and printed again
// (mdb-export writes Currency with four decimals and may write floats with other
// digits), hex is compared in lower case (mdb-export writes upper case).
//
// Where mdbtools differs from the file, on purpose:
// - Overflow rows: mdb-export does not follow a row's overflow pointer; it meets the
//   moved row later, on the page it was moved to, so its row ORDER differs from the
//   storage order (overflowTestV2000.mdb). Rows are compared as sorted sets, and the
//   storage order of that file is checked on its own below.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/jet/reader_support.h"
#include "text/numbers.h"

namespace {

using namespace readertest;

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::string TrimDecimal(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string NormaliseField(const std::string& field, jet::ColumnType type) {
  if (field == "\\N") return field;
  switch (type) {
    case jet::ColumnType::Currency:
    case jet::ColumnType::Numeric: return TrimDecimal(field);
    case jet::ColumnType::Single: return text::ShortestFloat(std::strtof(field.c_str(), nullptr));
    case jet::ColumnType::Double: return text::ShortestDouble(std::strtod(field.c_str(), nullptr));
    case jet::ColumnType::Binary:
    case jet::ColumnType::OLE: {
      std::string lower = field;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      return lower;
    }
    default: return field;
  }
}

std::vector<std::string> Normalise(const std::vector<std::string>& lines, const jet::TableDef& table) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    const auto fields = SplitFields(line);
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) joined += '\t';
      joined += i < table.columns.size() ? NormaliseField(fields[i], table.columns[i].type) : fields[i];
    }
    out.push_back(joined);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> MdbExportLines(const std::filesystem::path& file, const std::string& table) {
  const auto result = testsupport::RunCommand(
      "mdb-export -H -d \"$(printf '\\t')\" -Q -e -b hex -0 '\\N' -T '%Y-%m-%d %H:%M:%S' " +
      ShellQuote(file.string()) + " " + ShellQuote(table));
  EXPECT_EQ(result.status, 0) << "mdb-export failed on " << file << " " << table;
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ReaderDifferential, EveryUserTableMatchesMdbExport) {
  TABULON_REQUIRE_PROGRAM("mdb-export");
  const auto fixtures = testsupport::Jet4Fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no jet4 fixtures (set TABULON_FIXTURES)";
  int tables = 0;
  for (const auto& file : fixtures) {
    SCOPED_TRACE(file.filename().string());
    const auto db = OpenFixture(file, FixturePassword(file));
    // The same user tables as mdb-tables lists (it lists them in storage order).
    const auto listed = testsupport::RunCommand("mdb-tables -1 " + ShellQuote(file.string()));
    std::vector<std::string> theirs, ours;
    std::istringstream in(listed.out);
    for (std::string name; std::getline(in, name);)
      if (!name.empty()) theirs.push_back(name);
    for (const auto& name : UserTables(*db)) ours.push_back(jet::ToUtf8(name));
    std::sort(theirs.begin(), theirs.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, theirs);

    for (const auto& name : UserTables(*db)) {
      SCOPED_TRACE(jet::ToUtf8(name));
      const auto table = db->table(name);
      const auto mine = DumpLines(*db, *table);
      EXPECT_EQ(mine.size(), table->rowCount) << "row count of the table definition";
      EXPECT_EQ(Normalise(mine, *table), Normalise(MdbExportLines(file, jet::ToUtf8(name)), *table));
      ++tables;
    }
  }
  EXPECT_GT(tables, 0);
}

TEST(ReaderDifferential, OverflowRowsComeInStorageOrder) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/overflowTestV2000.mdb");
  const auto db = OpenFixture(file);
  const auto lines = DumpLines(*db, *db->table(u"Table1"));
  ASSERT_EQ(lines.size(), 7u);
  // Rows 3 and 5 were moved to other pages; the scan meets them where they were written.
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find("row" + std::to_string(i + 1) + "col"), std::string::npos) << lines[i];
}

}  // namespace
