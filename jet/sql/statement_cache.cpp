#include "jet/sql/statement_cache.h"

#include <algorithm>

namespace jet::sql {

std::optional<CompiledQuery> StatementCache::take(std::u16string_view text) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == text; });
  if (it == entries_.end()) return std::nullopt;
  CompiledQuery compiled = std::move(it->second);
  entries_.erase(it);
  return compiled;
}

void StatementCache::keep(std::u16string text, CompiledQuery compiled) {
  sqlite3_reset(compiled.statement.get());
  if (compiled.countStatement) sqlite3_reset(compiled.countStatement.get());
  std::erase_if(entries_, [&](const auto& e) { return e.first == text; });
  entries_.emplace_front(std::move(text), std::move(compiled));
  if (entries_.size() > kCapacity) entries_.pop_back();
}

bool StatementCache::holds(std::u16string_view text) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == text; });
}

}  // namespace jet::sql
