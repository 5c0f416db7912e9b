#include "jet/sql/function_registry.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace jet::sql {

namespace {

bool NamePart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

FunctionRegistry::FunctionRegistry(std::vector<FunctionDefinition> definitions)
    : definitions_(std::move(definitions)), registered_(definitions_.size(), false) {
  std::stable_sort(definitions_.begin(), definitions_.end(),
                   [](const FunctionDefinition& a, const FunctionDefinition& b) { return std::strcmp(a.name, b.name) < 0; });
}

void FunctionRegistry::registerAt(sqlite3* connection, std::size_t first, std::size_t end) {
  for (std::size_t k = first; k < end; ++k) {
    if (registered_[k]) continue;
    const FunctionDefinition& f = definitions_[k];
    sqlite3_create_function_v2(connection, f.name, f.args, f.flags, f.data, f.scalar, f.step, f.final, nullptr);
    registered_[k] = true;
  }
}

void FunctionRegistry::registerAll(sqlite3* connection) { registerAt(connection, 0, definitions_.size()); }

void FunctionRegistry::registerNamedIn(sqlite3* connection, std::u16string_view sql) {
  std::string name;
  for (std::size_t at = 0; at + 4 <= sql.size(); ++at) {
    if (Lower(sql[at]) != u'j' || Lower(sql[at + 1]) != u'e' || Lower(sql[at + 2]) != u't' || sql[at + 3] != u'_') continue;
    if (at > 0 && NamePart(sql[at - 1])) continue;  // inside another name
    std::size_t end = at;
    name.clear();
    while (end < sql.size() && NamePart(sql[end])) name += static_cast<char>(Lower(sql[end++]));
    const auto [first, last] = std::equal_range(
        definitions_.begin(), definitions_.end(), name,
        [](const auto& a, const auto& b) {
          if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::string>) return a < std::string_view(b.name);
          else return std::string_view(a.name) < b;
        });
    registerAt(connection, static_cast<std::size_t>(first - definitions_.begin()),
               static_cast<std::size_t>(last - definitions_.begin()));
    at = end - 1;
  }
}

}  // namespace jet::sql
