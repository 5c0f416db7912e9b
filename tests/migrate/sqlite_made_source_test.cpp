// Migration into SQLite of sources the test makes: quoted names and text of many
// scripts, autonumber next values, defaults, and failures that leave the target as it was.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "migrate/migration.h"
#include "migrate/sqlite_target.h"
#include "tests/migrate/made_source.h"
#include "tests/migrate/row_text.h"
#include "tests/support/fixtures.h"

namespace {

std::string One(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  std::string out = "<error>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return out + sqlite3_errmsg(db);
  if (sqlite3_step(s) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    out = t ? t : "NULL";
  }
  sqlite3_finalize(s);
  return out;
}

TEST(MigrateToSqlite, QuotedNamesScriptsAutonumberAndDefaults) {
  testsupport::TempDir dir;
  auto source = jet::Database::Open(migratetest::MakeWorldDatabase(dir.path()), {true, u""});
  const auto out = dir.path() / "out.db";
  const auto report = migrate::Migrate(*source, *migrate::OpenSqliteTarget(out));
  bool oddNoted = false;
  for (const auto& n : report.notes) oddNoted |= n.find("Foo(1)") != std::string::npos;
  EXPECT_TRUE(oddNoted) << "a default without a translation is reported";

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(out.c_str(), &db), SQLITE_OK);
  const std::string table = migrate::QuoteName(text::Utf16ToUtf8(migratetest::kWorldTable));
  EXPECT_EQ(One(db, "SELECT count(*) FROM " + table), "3");
  EXPECT_EQ(One(db, "SELECT \"שם\" FROM " + table + " WHERE \"ID\" = 1"), text::Utf16ToUtf8(migratetest::kWorldTexts[2] + u"0"));
  EXPECT_EQ(One(db, "SELECT \"select\" FROM " + table + " WHERE \"ID\" = 2"), text::Utf16ToUtf8(migratetest::kWorldTexts[0] + u"1"));
  // Rows 4 and 5 were removed in Access terms; the next number is still 6.
  ASSERT_EQ(sqlite3_exec(db, ("INSERT INTO " + table + " (\"名前\") VALUES ('x')").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(One(db, "SELECT max(\"ID\") FROM " + table), "6");
  EXPECT_EQ(One(db, "SELECT count(*) FROM pragma_index_info(" +
                        migrate::QuoteText(text::Utf16ToUtf8(migratetest::kWorldTable) + "_ByName") + ")"), "2");

  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO \"Defaults\" (\"Odd\") VALUES (7)", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(One(db, "SELECT \"Count\" || '|' || \"Label\" || '|' || \"Flag\" || '|' || \"Price\" FROM \"Defaults\""),
            "42|n/a|1|-1.5");
  EXPECT_EQ(One(db, "SELECT length(\"Stamp\") FROM \"Defaults\""), "19");
  sqlite3_close(db);
}

TEST(MigrateToSqlite, FailureLeavesAnExistingTargetAsItWasAndANewOneAbsent) {
  testsupport::TempDir dir;
  auto source = jet::Database::Open(migratetest::MakeWorldDatabase(dir.path()), {true, u""});
  const auto out = dir.path() / "taken.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(out.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE \"Defaults\" (x); INSERT INTO \"Defaults\" VALUES (1);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_THROW(migrate::Migrate(*source, *migrate::OpenSqliteTarget(out)), migrate::MigrationError);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(out.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(One(db, "SELECT group_concat(name) FROM sqlite_schema"), "Defaults");
  EXPECT_EQ(One(db, "SELECT x FROM \"Defaults\""), "1");
  sqlite3_close(db);

  const auto fresh = dir.path() / "fresh.db";
  {
    auto target = migrate::OpenSqliteTarget(fresh);
    target->begin();
    // destroyed without commit: the migration stopped half-way
  }
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

}  // namespace
