// tabulon-cli compact, repair and migrate: what they print, their exit statuses, and
// their usage errors.
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace {

using clitest::Quote;
using clitest::RunCli;

TEST(UpkeepCli, CompactRepairAndMigrateReportWhatTheyDid) {
  REQUIRE_CLI();
  TABULON_REQUIRE_FIXTURE(fixture, "jet4/queryTestV2000.mdb");
  testsupport::TempDir dir;
  const auto copy = dir.copy(fixture);

  auto r = RunCli("compact " + Quote(copy));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("OK: 3 tables, 0 rows; 176128 -> "), std::string::npos) << r.out;

  r = RunCli("repair " + Quote(copy) + " " + Quote(dir.path() / "saved.mdb"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("table Table1: 0 rows saved\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OK: 3 tables, 0 rows written\n"), std::string::npos) << r.out;

  r = RunCli("migrate " + Quote(copy) + " --to sqlite:" + Quote(dir.path() / "out.db"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("note: query UpdateQuery is no view"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OK: 3 tables, 0 rows, 1 views\n"), std::string::npos) << r.out;
}

// A file whose complex columns cannot be carried: compact in place refuses it naming the
// column and leaves it as it was; repair saves the rest and notes the column.
TEST(UpkeepCli, ComplexColumnsAreNamedNotLost) {
  REQUIRE_CLI();
  TABULON_REQUIRE_FIXTURE(fixture, "ace/attachmentsV2016.accdb");
  testsupport::TempDir dir;
  const auto copy = dir.copy(fixture);
  const std::string named = "column Attachments of table Table1 is a complex column";
  const auto compact = RunCli("compact " + Quote(copy));
  const auto repair = RunCli("repair " + Quote(copy) + " " + Quote(dir.path() / "saved.accdb"));
  EXPECT_EQ(std::make_pair(compact.status, repair.status), std::make_pair(1, 0)) << compact.out << repair.err;
  EXPECT_NE(compact.err.find(named), std::string::npos) << compact.err;
  EXPECT_NE(repair.out.find("note: " + named), std::string::npos) << repair.out;
  EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(fixture));
}

TEST(UpkeepCli, UsageErrorsAndFailuresHaveTheirStatus) {
  REQUIRE_CLI();
  TABULON_REQUIRE_FIXTURE(fixture, "jet4/nopasswordV2000.mdb");
  testsupport::TempDir dir;
  const std::pair<std::string, int> runs[] = {
      {"compact", 2},
      {"repair " + Quote(fixture), 2},
      {"migrate " + Quote(fixture), 2},
      {"migrate " + Quote(fixture) + " --to mysql:x", 2},
      {"migrate " + Quote(fixture) + " --to sqlite:x.db --schema s", 2},
      {"compact " + Quote(fixture) + " " + Quote(fixture), 1},  // OUT exists
      {"repair " + Quote(dir.path() / "absent.mdb") + " " + Quote(dir.path() / "out.mdb"), 1},
  };
  for (const auto& [args, status] : runs) {
    const auto r = RunCli(args);
    EXPECT_EQ(r.status, status) << args << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << args;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.mdb"));
}

}  // namespace
