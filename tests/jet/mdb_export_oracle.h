#pragma once
// mdbtools' mdb-export as an oracle of the reader: its lines for a table, and both sides
// brought to one form (numbers parsed and printed again, hex in lower case, rows sorted).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/jet/reader_support.h"
#include "text/numbers.h"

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

}  // namespace readertest
