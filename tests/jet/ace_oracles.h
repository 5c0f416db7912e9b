#pragma once
// ACE files against the independent readers: every user table of a file as mdbtools'
// mdb-export and mdb-reader read it, brought to one form (see reader_ace_test.cpp for
// where each reader falls short and how that is handled). Shared by the reader tests
// on the fixtures and the writer tests on copies the writer changed.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jet/database.h"
#include "tests/jet/mdb_export_oracle.h"
#include "tests/jet/reader_support.h"

namespace readertest {

inline bool Encrypted(const std::filesystem::path& file) {
  return file.filename() == "passwordV2010.accdb" || file.filename() == "agileEncryptedV2010.accdb";
}

// Kinds mdbtools reads as the file holds them.
inline bool Unsupported(const jet::ColumnDef& c) { return jet::ColumnKindName(c) == "Unsupported"; }

inline bool MdbtoolsReads(const jet::ColumnDef& c) {
  return !c.calculated && !Unsupported(c) && c.type != jet::ColumnType::Complex && c.type != jet::ColumnType::BigInt &&
         c.type != jet::ColumnType::ExtendedDateTime;
}

// Kinds mdb-reader reads as the file holds them.
inline bool MdbReaderReads(const jet::ColumnDef& c) {
  if (c.calculated || Unsupported(c)) return false;
  switch (c.type) {
    case jet::ColumnType::BigInt: case jet::ColumnType::ExtendedDateTime: case jet::ColumnType::Text:
    case jet::ColumnType::Memo: case jet::ColumnType::Long: case jet::ColumnType::Integer:
    case jet::ColumnType::Binary: case jet::ColumnType::DateTime:
      return true;
    case jet::ColumnType::Complex: return c.complexKind == jet::ComplexKind::Attachment;
    default: return false;
  }
}

// Our dump lines in the forms mdbtools writes for what it cannot show (see above).
inline std::vector<std::string> AsMdbtoolsWrites(std::vector<std::string> lines, const jet::TableDef& table) {
  for (auto& line : lines) {
    auto fields = SplitFields(line);
    std::string joined;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      std::string& f = fields[k];
      const jet::ColumnType type = k < table.columns.size() ? table.columns[k].type : jet::ColumnType::Text;
      if (type == jet::ColumnType::Binary && f.empty()) f = "\\N";
      if (type == jet::ColumnType::DateTime && f != "\\N" && f < "1900") f = "1900-01-00 00:00:00";
      std::string text;
      for (std::size_t i = 0; i < f.size(); ++i) {
        if ((static_cast<unsigned char>(f[i]) & 0xF8) == 0xF0) {
          text += "??";
          i += 3;
        } else {
          text += f[i];
        }
      }
      if (k) joined += '\t';
      joined += text;
    }
    line = joined;
  }
  return lines;
}

// mdb-reader's Date/Time Extended form "yyyy.mm.dd hh:nn:ss.fffffffff" in ours.
inline std::string OurExtendedDate(std::string s) {
  if (s.size() < 19 || s[4] != '.') return s;
  s[4] = s[7] = '-';
  if (const auto dot = s.find('.', 19); dot != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// Every user table of `file` against mdb-export (the columns mdbtools reads); the
// number of tables compared.
inline int ExpectTablesMatchMdbExport(const std::filesystem::path& file) {
  int tables = 0;
  const auto db = OpenFixture(file);
  ExpectTablesOfMdbTables(*db, file);
  for (const auto& name : UserTables(*db)) {
    SCOPED_TRACE(jet::ToUtf8(name));
    const auto table = db->table(name);
    std::vector<std::size_t> keep;
    for (std::size_t k = 0; k < table->columns.size(); ++k)
      if (MdbtoolsReads(table->columns[k])) keep.push_back(k);
    if (keep.empty()) continue;
    EXPECT_EQ(Project(Normalise(AsMdbtoolsWrites(DumpLines(*db, *table), *table), *table), keep),
              Project(Normalise(MdbExportLines(file, jet::ToUtf8(name)), *table), keep));
    ++tables;
  }
  return tables;
}

// Every user table of `file` that mdb-reader reads against it (the columns it reads);
// adds the kinds compared to `kindsCompared`.
inline void ExpectTablesMatchMdbReader(const std::filesystem::path& file, std::set<std::string>& kindsCompared) {
  const auto db = OpenFixture(file);
  const auto theirs = MdbReaderTables(file);
  for (const auto& name : UserTables(*db)) {
    SCOPED_TRACE(jet::ToUtf8(name));
    const auto it = theirs.find(jet::ToUtf8(name));
    ASSERT_NE(it, theirs.end());
    if (it->second.failed) continue;  // multi-value, version-history or unsupported columns
    const auto table = db->table(name);
    std::vector<std::size_t> keep;
    for (std::size_t k = 0; k < table->columns.size(); ++k)
      if (MdbReaderReads(table->columns[k])) {
        keep.push_back(k);
        kindsCompared.insert(jet::ColumnKindName(table->columns[k]));
      }
    if (keep.empty()) continue;
    std::vector<std::string> node = it->second.lines;
    for (auto& line : node) {
      auto fields = SplitFields(line);
      std::string joined;
      for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k) joined += '\t';
        const auto type = k < table->columns.size() ? table->columns[k].type : jet::ColumnType::Text;
        joined += type == jet::ColumnType::ExtendedDateTime ? OurExtendedDate(fields[k])
                  : type == jet::ColumnType::DateTime       ? OurDate(fields[k])
                                                            : fields[k];
      }
      line = joined;
    }
    std::vector<std::string> mine = DumpLines(*db, *table);
    for (auto& line : mine) {
      auto fields = SplitFields(line);
      for (std::size_t k = 0; k < fields.size() && k < table->columns.size(); ++k)
        if (table->columns[k].type == jet::ColumnType::DateTime) fields[k] = OurDate(fields[k]);
      line.clear();
      for (std::size_t k = 0; k < fields.size(); ++k) line += (k ? "\t" : "") + fields[k];
    }
    EXPECT_EQ(Project(mine, keep), Project(node, keep));
  }
}

}  // namespace readertest
