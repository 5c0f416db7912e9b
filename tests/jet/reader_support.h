#pragma once
// Helpers of the reader tests: opening fixtures, reading whole tables in the dump form.
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/dump_format.h"
#include "jet/text_codec.h"
#include "tests/support/fixtures.h"

namespace readertest {

inline std::unique_ptr<jet::Database> OpenFixture(const std::filesystem::path& file,
                                                  const std::u16string& password = u"") {
  jet::Database::OpenOptions options;
  options.readOnly = true;
  options.password = password;
  return jet::Database::Open(file, options);
}

// The password of the fixtures that have one.
inline std::u16string FixturePassword(const std::filesystem::path& file) {
  return file.filename() == "passwordV2000.mdb" ? u"password" : u"";
}

// Every row of a table in the dump form, one line each (without the line feed).
inline std::vector<std::string> DumpLines(const jet::Database& db, const jet::TableDef& table) {
  std::vector<std::string> lines;
  auto cursor = db.scan(table);
  while (cursor->next()) {
    std::string line;
    jet::AppendDumpRow(line, cursor->row());
    line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

inline std::vector<std::u16string> UserTables(const jet::Database& db) {
  std::vector<std::u16string> names;
  for (const auto& e : db.catalog())
    if (e.kind == jet::ObjectKind::UserTable) names.push_back(e.name);
  return names;
}

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace readertest
