#pragma once
// The user functions of one SQLite connection, registered as statements first name them.
// A connection knows about 150 functions, and registering all of them cost more than
// opening the database and running a lookup by key; a statement names a handful.
#include <sqlite3.h>

#include <string_view>
#include <vector>

namespace jet::sql {

// A function as SQLite takes it: a scalar body, or an aggregate's step and final.
struct FunctionDefinition {
  const char* name = nullptr;  // jet_<name>, lower case
  int args = 0;                // -1: any number
  int flags = 0;               // SQLITE_UTF8, SQLITE_DETERMINISTIC
  void* data = nullptr;        // what sqlite3_user_data gives the body
  void (*scalar)(sqlite3_context*, int, sqlite3_value**) = nullptr;
  void (*step)(sqlite3_context*, int, sqlite3_value**) = nullptr;
  void (*final)(sqlite3_context*) = nullptr;
};

// An aggregate of one argument (not deterministic, as SQLite takes aggregates).
inline FunctionDefinition AggregateDefinition(const char* name, void (*step)(sqlite3_context*, int, sqlite3_value**),
                                              void (*final)(sqlite3_context*)) {
  FunctionDefinition d;
  d.name = name;
  d.args = 1;
  d.flags = SQLITE_UTF8;
  d.step = step;
  d.final = final;
  return d;
}

class FunctionRegistry {
 public:
  // Functions of the same name and number of arguments: the last one given counts.
  explicit FunctionRegistry(std::vector<FunctionDefinition> definitions);

  // Registers with `connection` every function `sql` names (a jet_ name, in any letter
  // case) that is not registered there yet.
  void registerNamedIn(sqlite3* connection, std::u16string_view sql);

 private:
  void registerAt(sqlite3* connection, std::size_t first, std::size_t end);

  std::vector<FunctionDefinition> definitions_;  // by name
  std::vector<bool> registered_;
};

}  // namespace jet::sql
