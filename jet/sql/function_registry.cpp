#include "jet/sql/function_registry.h"

#include <algorithm>
#include <string>

namespace jet::sql {

namespace {

bool NamePart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

struct ByName {
  bool operator()(const FunctionDefinition& d, std::string_view name) const { return d.name < name; }
  bool operator()(std::string_view name, const FunctionDefinition& d) const { return name < d.name; }
  bool operator()(const FunctionDefinition& a, const FunctionDefinition& b) const {
    return std::string_view(a.name) < std::string_view(b.name);
  }
};

}  // namespace

FunctionRegistry::FunctionRegistry(std::vector<FunctionDefinition> definitions)
    : definitions_(std::move(definitions)), registered_(definitions_.size(), false) {
  std::stable_sort(definitions_.begin(), definitions_.end(), ByName{});
}

void FunctionRegistry::registerAt(sqlite3* connection, std::size_t first, std::size_t end) {
  for (std::size_t k = first; k < end; ++k) {
    if (registered_[k]) continue;
    const FunctionDefinition& f = definitions_[k];
    sqlite3_create_function_v2(connection, f.name, f.args, f.flags, f.data, f.scalar, f.step, f.final, nullptr);
    registered_[k] = true;
  }
}

void FunctionRegistry::registerNamedIn(sqlite3* connection, std::u16string_view sql) {
  std::string name;
  for (std::size_t at = 0; at + 4 <= sql.size(); ++at) {
    if (Lower(sql[at]) != u'j' || Lower(sql[at + 1]) != u'e' || Lower(sql[at + 2]) != u't' || sql[at + 3] != u'_') continue;
    if (at > 0 && NamePart(sql[at - 1])) continue;  // inside another name
    std::size_t end = at;
    name.clear();
    while (end < sql.size() && NamePart(sql[end])) name += static_cast<char>(Lower(sql[end++]));
    const auto [first, last] = std::equal_range(definitions_.begin(), definitions_.end(), std::string_view(name), ByName{});
    registerAt(connection, static_cast<std::size_t>(first - definitions_.begin()),
               static_cast<std::size_t>(last - definitions_.begin()));
    at = end - 1;
  }
}

}  // namespace jet::sql
