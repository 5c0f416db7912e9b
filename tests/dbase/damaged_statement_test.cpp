// Damaged statements: every prefix of a valid statement, and the statement with any one
// byte removed or replaced, is either carried out or refused with dbase::Error; the
// table file stays valid throughout.
#include <gtest/gtest.h>

#include "dbase/driver.h"
#include "dbase/error.h"
#include "tests/dbase/dbf_oracle.h"
#include "tests/support/fixtures.h"

namespace {

constexpr const char* kCreate =
    "CREATE TABLE [t.dbf] ([Name] CHAR, [Born] DATE, [Paid] BIT, [Qty] INTEGER, [Price] FLOAT)";
constexpr const char* kInsert =
    "insert into [t.dbf] ([Name], [Born], [Paid], [Qty], [Price])\r\n"
    "values ('O''Brien', '01.02.1990 10:00:00', True, -42, 9.5)";

std::vector<std::string> Damaged(const std::string& statement) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < statement.size(); ++i) {
    out.push_back(statement.substr(0, i));
    out.push_back(statement.substr(0, i) + statement.substr(i + 1));
    for (char c : {'\'', '"', '[', ']', '(', ')', ',', '\0', '\xFF'}) {
      std::string replaced = statement;
      replaced[i] = c;
      out.push_back(replaced);
    }
  }
  return out;
}

TEST(DbaseDamagedStatements, RefusedCleanlyOrCarriedOut) {
  testsupport::TempDir dir;
  dbase::Driver driver(dir.path());
  driver.execute(kCreate);
  std::uint32_t rows = 0;
  for (const std::string& sql : Damaged(kInsert)) {
    try {
      rows += static_cast<std::uint32_t>(driver.execute(sql));
    } catch (const dbase::Error&) {
    }
  }
  const auto header = dbftest::ReadRawHeader(dir.path() / "t.dbf");
  EXPECT_EQ(header.recordCount, rows);
  EXPECT_TRUE(header.endMarkLast);

  int created = 0;
  for (const std::string& sql : Damaged(kCreate)) {
    testsupport::TempDir other;
    dbase::Driver fresh(other.path());
    try {
      fresh.execute(sql);
      ++created;
    } catch (const dbase::Error&) {
    }
  }
  EXPECT_GT(created, 0);
}

}  // namespace
