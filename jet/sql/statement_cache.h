#pragma once
// Compiled row-returning statements kept by their Jet SQL text: running the same text
// again (the SQL view run twice, a dataset opened again, a grid refreshed) skips
// tokenizing, parsing, binding and SQLite's prepare. An entry holds for the schema
// version it was compiled under (Database::schemaVersion); the engine clears the cache
// when that moves.
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "jet/sql/binder.h"

namespace jet::sql {

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct CompiledQuery {
  BoundSelect bound;
  StatementPtr statement;       // the rows
  StatementPtr countStatement;  // their count, prepared when first asked for
  std::uint64_t schemaVersion = 0;
};

class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 16;

  // The compiled form of `text`, taken out (one result set steps it at a time); nullopt
  // when none is kept.
  std::optional<CompiledQuery> take(std::u16string_view text);
  // Keeps `compiled` for `text`, its statements reset; the least recently used entry
  // goes past the capacity, and an entry of the same text is replaced.
  void keep(std::u16string text, CompiledQuery compiled);
  bool holds(std::u16string_view text) const;
  void clear() { entries_.clear(); }

 private:
  std::list<std::pair<std::u16string, CompiledQuery>> entries_;  // most recently kept first
};

}  // namespace jet::sql
