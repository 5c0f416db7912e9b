// Functions registered as statements name them: a name in any letter case registers the
// function (every arity of it), a name inside another identifier or one the registry does
// not hold registers nothing.
#include <gtest/gtest.h>

#include <memory>

#include "jet/sql/function_registry.h"

namespace {

void One(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); }
void Two(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 2); }

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

bool Compiles(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  const bool ok = sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK;
  sqlite3_finalize(s);
  return ok;
}

TEST(FunctionRegistry, RegistersTheFunctionsAStatementNames) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, Closer> db(raw);
  jet::sql::FunctionRegistry registry({{"jet_one", 0, SQLITE_UTF8, nullptr, One},
                                       {"jet_two", 1, SQLITE_UTF8, nullptr, Two},
                                       {"jet_two", 2, SQLITE_UTF8, nullptr, Two},
                                       {"jet_three", 0, SQLITE_UTF8, nullptr, One}});
  registry.registerNamedIn(db.get(), u"SELECT JET_Two(1), xjet_one(), jet_unknown(), 'jet_three'");
  EXPECT_TRUE(Compiles(db.get(), "SELECT jet_two(1), jet_two(1, 2)"));
  EXPECT_FALSE(Compiles(db.get(), "SELECT jet_one()"));  // only inside another name
  // Named in a literal: registered too (harmless), as the scan does not parse.
  EXPECT_TRUE(Compiles(db.get(), "SELECT jet_three()"));
  registry.registerNamedIn(db.get(), u"jet_one");
  EXPECT_TRUE(Compiles(db.get(), "SELECT jet_one()"));
}

}  // namespace
