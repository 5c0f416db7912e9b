#pragma once
// Writes a database's content into a new file through the engine's writer: tables with
// their columns, rows (given by the caller, one at a time), indexes built after the
// rows, autonumber counters, relationships and the database password. Compact and
// repair both end here.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jet/database.h"

namespace upkeep {

using RowSink = std::function<void(std::vector<jet::Value>)>;
// Hands every row of `table` to the sink.
using RowFeed = std::function<void(const jet::TableDef& table, const RowSink& put)>;

struct RewriteOptions {
  std::u16string password;  // the new file's database password
  // A row or index the new file refuses is a note instead of a failure (repair).
  bool tolerant = false;
};

struct RewriteReport {
  int tables = 0;
  long long rows = 0;
  std::vector<std::string> notes;  // what the new file does not hold as the source did
};

// `file` must not exist. Throws jet::Error when the writer refuses something (and
// `tolerant` is off); the partial file is then the caller's to remove.
RewriteReport RewriteDatabase(const jet::Database& source, const std::filesystem::path& file,
                              const RowFeed& rows, const RewriteOptions& options);

}  // namespace upkeep
