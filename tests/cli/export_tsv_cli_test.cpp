// tabulon-cli export-tsv: the lines it makes from a table's rows (by one thread or
// several) are the file the window's export writes field by field through the dataset.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "data/ado_table.h"
#include "data/connection.h"
#include "data/connection_string.h"
#include "data/strings.h"
#include "export/tsv_export.h"
#include "tests/cli/cli_support.h"
#include "tests/cli/many_pages_table.h"
#include "tests/support/fixtures.h"
#include "text/cp1251.h"

namespace {

namespace fs = std::filesystem;
using namespace clitest;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void OpenConnection(data::TADOConnection& connection, const fs::path& file) {
  connection.SetConnectionString("Provider=" + text::AnsiString(data::ProviderForFile(file.string())) +
                                 ";Data Source=" + data::ConnectionString::QuoteValue(file.string()));
  connection.Open();
}

// The window's export of a table or saved query, field by field through the dataset.
std::string WindowExport(data::TADOConnection& connection, const text::AnsiString& name) {
  data::TADOTable table;
  table.SetConnection(&connection);
  table.SetTableName(name);
  table.Open();
  std::ostringstream out;
  exports::WriteTabSeparated(table, out);
  return out.str();
}

// tabulon-cli's file for the table, by `jobs` threads.
std::string CliExport(const fs::path& file, const text::AnsiString& name, const fs::path& out, const char* jobs) {
  fs::remove(out);
  const CliRun run = RunCli("export-tsv " + Quote(file) + " " + Quote(text::Cp1251ToUtf8(name)) + " " + Quote(out) +
                            " --jobs " + jobs);
  EXPECT_EQ(run.status, 0) << text::Cp1251ToUtf8(name) << ": " << run.err;
  return FileText(out);
}

TEST(ExportTsvCli, ThreadsWriteTheWindowsFileOfATableOfManyPages) {
  REQUIRE_CLI();
  testsupport::TempDir dir;
  const fs::path file = ManyPagesTable(dir.path());
  // Blanks and control codes at both ends of a value are trimmed, inner ones kept.
  ASSERT_EQ(RunCli("sql " + Quote(file) + " \"INSERT INTO T (Name, Qty, Note) VALUES (Chr(9) & ' a  b ' & Chr(13), 0, "
                   "' ' & Chr(10) & 'Щука ' & Chr(31) & ' 漢字 ')\"").status,
            0);
  std::string expected;
  {
    data::TADOConnection connection;
    OpenConnection(connection, file);
    expected = WindowExport(connection, "T");
  }
  ASSERT_GT(expected.size(), 1u << 20);
  EXPECT_NE(expected.find("\ta  b\t0\t\xD9\xF3\xEA\xE0 \x1F ??\r\n"), std::string::npos);
  for (const char* jobs : {"1", "2", "3"}) {
    SCOPED_TRACE(jobs);
    EXPECT_TRUE(CliExport(file, "T", dir.path() / "t.xls", jobs) == expected);
  }
}

TEST(ExportTsvCli, EveryTableAndSavedQueryOfAccessFilesAsTheWindowWritesIt) {
  REQUIRE_CLI();
  testsupport::TempDir dir;
  for (const char* name : {"jet4/testV2000.mdb", "jet4/numericV2000.mdb", "jet4/queryTestV2000.mdb",
                           "ace/testV2010.accdb", "ace/extDateTestV2019.accdb", "jet3/testV1997.mdb"}) {
    SCOPED_TRACE(name);
    const auto found = testsupport::Fixture(name);
    if (!found) GTEST_SKIP() << "fixture " << name << " missing";
    const fs::path file = *found;
    data::TADOConnection connection;
    OpenConnection(connection, file);
    data::TStrings names;
    connection.GetTableNames(names);
    ASSERT_GT(names.Count(), 0);
    for (const text::AnsiString& table : names.Lines()) {
      SCOPED_TRACE(text::Cp1251ToUtf8(table));
      const std::string expected = WindowExport(connection, table);
      for (const char* jobs : {"1", "2"}) EXPECT_TRUE(CliExport(file, table, dir.path() / "t.xls", jobs) == expected);
    }
  }
}

TEST(ExportTsvCli, ADamagedPageLeavesTheTargetAsItWas) {
  REQUIRE_CLI();
  testsupport::TempDir dir;
  const fs::path file = ManyPagesTable(dir.path());
  ASSERT_TRUE(DamageADataPageInTheMiddle(file));

  const fs::path folder = dir.path() / "out";
  fs::create_directories(folder);
  const fs::path target = folder / "t.xls";
  std::string firstError;
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    { std::ofstream(target) << "old"; }
    const CliRun run = RunCli("export-tsv " + Quote(file) + " T " + Quote(target) + " --jobs " + jobs);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.err.empty());
    if (firstError.empty()) firstError = run.err;
    EXPECT_EQ(run.err, firstError);
    EXPECT_EQ(FileText(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
  const CliRun refused = RunCli("export-tsv " + Quote(file) + " T " + Quote(target) + " --jobs 4");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--jobs"), std::string::npos) << refused.err;
}

// A target that is no regular file (a pipe here; /dev/null or /dev/stdout alike) is
// written into, not replaced by a file moved over it.
TEST(ExportTsvCli, APipeOrDeviceTargetIsWrittenIntoNotReplaced) {
  REQUIRE_CLI();
  testsupport::TempDir dir;
  const fs::path file = ManyPagesTable(dir.path());
  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A writer of our own keeps the reader from blocking, whatever becomes of the path;
  // the reader sees the end once the export and we have closed.
  const int keep = ::open(pipe.c_str(), O_RDWR);
  ASSERT_GE(keep, 0);
  std::string read;
  std::thread reader([&] { read = FileText(pipe); });
  const CliRun run = RunCli("export-tsv " + Quote(file) + " T " + Quote(pipe));
  ::close(keep);
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(read, CliExport(file, "T", dir.path() / "t.xls", "1"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);  // file, pipe, t.xls
}

}  // namespace
