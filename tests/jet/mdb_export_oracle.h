#pragma once
// mdbtools' mdb-export and mdb-reader (tests/node/read_mdb.mjs) as oracles of the reader:
// their lines for a table, and both sides brought to one form (numbers parsed and printed
// again, hex in lower case, rows sorted).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/jet/reader_support.h"
#include "text/numbers.h"

// Skips the test unless node and mdb-reader (tests/node) are installed.
#define TABULON_REQUIRE_MDB_READER()                                                                \
  TABULON_REQUIRE_PROGRAM("node");                                                                  \
  if (!std::filesystem::exists(testsupport::SourceDir() / "tests/node/node_modules/mdb-reader")) \
  GTEST_SKIP() << "npm install in tests/node first"

namespace readertest {

inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

inline std::string TrimDecimal(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

inline std::string NormaliseField(const std::string& field, jet::ColumnType type) {
  if (field == "\\N") return field;
  switch (type) {
    case jet::ColumnType::Currency:
    case jet::ColumnType::Numeric: return TrimDecimal(field);
    case jet::ColumnType::Single: return text::ShortestFloat(std::strtof(field.c_str(), nullptr));
    case jet::ColumnType::Double: return text::ShortestDouble(std::strtod(field.c_str(), nullptr));
    case jet::ColumnType::GUID: {
      // mdb-export's binary mode ("-b hex") writes a GUID as the hex of its text, and
      // leaves out the dash before the last group: both sides without dashes.
      std::string text = field;
      if (field.rfind("7B", 0) == 0) {
        text.clear();
        for (std::size_t i = 0; i + 1 < field.size(); i += 2)
          text += char(testsupport::LeadingNumber(field.substr(i, 2), 16).value_or('?'));
      }
      std::erase(text, '-');
      return text;
    }
    case jet::ColumnType::Binary:
    case jet::ColumnType::OLE: {
      std::string lower = field;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      return lower;
    }
    default: return field;
  }
}

inline std::vector<std::string> Normalise(const std::vector<std::string>& lines, const jet::TableDef& table) {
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

inline std::vector<std::string> MdbExportLines(const std::filesystem::path& file, const std::string& table) {
  const auto result = testsupport::RunCommand(
      "mdb-export -H -d \"$(printf '\\t')\" -Q -e -b hex -0 '\\N' -T '%Y-%m-%d %H:%M:%S' " +
      ShellQuote(file.string()) + " " + ShellQuote(table));
  EXPECT_EQ(result.status, 0) << "mdb-export failed on " << file << " " << table;
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The user tables are the ones mdb-tables lists (it lists them in storage order).
inline void ExpectTablesOfMdbTables(const jet::Database& db, const std::filesystem::path& file) {
  const auto listed = testsupport::RunCommand("mdb-tables -1 " + ShellQuote(file.string()));
  std::vector<std::string> theirs, ours;
  std::istringstream in(listed.out);
  for (std::string name; std::getline(in, name);)
    if (!name.empty()) theirs.push_back(name);
  for (const auto& name : UserTables(db)) ours.push_back(jet::ToUtf8(name));
  std::sort(theirs.begin(), theirs.end());
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, theirs);
}

// The fields of `lines` at `keep`, rows sorted.
inline std::vector<std::string> Project(const std::vector<std::string>& lines, const std::vector<std::size_t>& keep) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    const auto fields = SplitFields(line);
    std::string joined;
    for (std::size_t k : keep) {
      if (!joined.empty() || k != keep.front()) joined += '\t';
      joined += k < fields.size() ? fields[k] : "<missing>";
    }
    out.push_back(joined);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// mdb-reader's Date/Time form "2021-06-14T12:45:00.000Z" in ours. It counts the time of
// a date before 1899-12-30 the wrong way (back from midnight): such values are hidden on
// both sides.
inline std::string OurDate(std::string s) {
  if (s.size() == 24 && s[10] == 'T' && s.ends_with(".000Z")) s = s.substr(0, 10) + " " + s.substr(11, 8);
  if (s < "1899-12-30" && !s.ends_with(" 00:00:00")) return "<a time before 1899-12-30>";
  return s;
}


// mdb-reader's lines per table: name -> lines (empty with `failed` when it gave up).
struct NodeTable {
  std::vector<std::string> lines;
  bool failed = false;
};
inline std::map<std::string, NodeTable> MdbReaderTables(const std::filesystem::path& file) {
  const auto script = testsupport::SourceDir() / "tests/node/read_mdb.mjs";
  const auto r = testsupport::RunCommand("node " + ShellQuote(script.string()) + " " + ShellQuote(file.string()));
  EXPECT_EQ(r.status, 0) << r.out;
  std::map<std::string, NodeTable> tables;
  NodeTable* current = nullptr;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("TABLE ", 0) == 0) current = &tables[line.substr(6)];
    else if (!current || line.rfind("COLUMNS ", 0) == 0) continue;
    else if (line.rfind("ERROR ", 0) == 0) current->failed = true;
    else current->lines.push_back(line);
  }
  return tables;
}

}  // namespace readertest
