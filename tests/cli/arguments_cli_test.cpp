// Statements and names on the command line are UTF-8 whatever the locale: names and
// values of any script reach the database as given. The commands that run through the
// window's Windows-1251 layers (run, info, the exports) refuse a character that text
// cannot carry instead of narrowing it to '?'.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/cli_support.h"

namespace {

namespace fs = std::filesystem;
using clitest::Quote;
using clitest::RunCli;

// A word for the shell, whatever quotes it holds.
std::string Arg(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The locales a user may run under; a missing one falls back to C, which is a case too.
const char* const kLocales[] = {"LC_ALL=C LANG=C", "LC_ALL=C.UTF-8", "LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8",
                                "LC_ALL=ru_RU.CP1251 LANG=ru_RU.CP1251"};

TEST(ArgumentsCli, NamesAndValuesOfAnyScriptWhateverTheLocale) {
  REQUIRE_CLI();
  for (const char* locale : kLocales) {
    SCOPED_TRACE(locale);
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "scripts.mdb";
    ASSERT_EQ(RunCli("create " + Quote(file), locale).status, 0);
    const auto sql = [&](const std::string& statement) { return RunCli("sql " + Quote(file) + " " + Arg(statement), locale); };
    auto r = sql("CREATE TABLE [表格] ([名前] TEXT(50), [عمود] TEXT(50), [😀] LONG, [שם] TEXT(50))");
    ASSERT_EQ(r.status, 0) << r.err;
    r = sql("INSERT INTO [表格] VALUES ('漢字かな', 'مرحبا', 7, 'שלום 🎉')");
    ASSERT_EQ(r.out, "AFFECTED 1\n") << r.err;
    r = sql("UPDATE [表格] SET [😀] = [😀] + 1 WHERE [عمود] = 'مرحبا' AND [名前] LIKE '漢*'");
    EXPECT_EQ(r.out, "AFFECTED 1\n") << r.err;
    const std::string row = "漢字かな\tمرحبا\t8\tשלום 🎉\n";
    r = sql("SELECT * FROM [表格]");
    EXPECT_EQ(r.out, "COLUMNS\t名前:Text\tعمود:Text\t😀:Long\tשם:Text\n" + row + "ROWS 1\n") << r.err;
    r = RunCli("dump " + Quote(file) + " " + Arg("表格"), locale);
    EXPECT_EQ(r.out, "TABLE 表格\nCOLUMNS\t名前:Text\tعمود:Text\t😀:Long\tשם:Text\n" + row + "ROWS 1\n") << r.err;
  }
}

TEST(ArgumentsCli, WindowsTextCommandsRefuseWhatItCannotCarry) {
  REQUIRE_CLI();
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "plain.mdb";
  ASSERT_EQ(RunCli("create " + Quote(file)).status, 0);
  ASSERT_EQ(RunCli("sql " + Quote(file) + " " + Arg("CREATE TABLE Plain (Word TEXT(50))")).status, 0);
  ASSERT_EQ(RunCli("sql " + Quote(file) + " " + Arg("CREATE TABLE [表格] (Word TEXT(50))")).status, 0);
  for (const char* locale : kLocales) {
    SCOPED_TRACE(locale);
    struct Case {
      std::string args, character;
    };
    const Case cases[] = {
        {"run " + Quote(file) + " " + Arg("INSERT INTO Plain VALUES ('中文')"), "中 (U+4E2D)"},
        {"run " + Quote(file) + " " + Arg("INSERT INTO Plain VALUES ('مرحبا')"), "م (U+0645)"},
        {"run " + Quote(file) + " " + Arg("INSERT INTO Plain VALUES ('x 😀')"), "😀 (U+1F600)"},
        {"run " + Quote(file) + " " + Arg("SELECT * FROM [表格]"), "表 (U+8868)"},
        {"run " + Quote(file) + " \"$(printf 'SELECT \\377 FROM Plain')\"", "not UTF-8"},
        {"info " + Quote(file) + " " + Arg("表格"), "表 (U+8868)"},
        {"export-tsv " + Quote(file) + " " + Arg("表格") + " " + Quote(dir.path() / "out.xls"), "表 (U+8868)"},
        {"export-dbf " + Quote(file) + " " + Arg("表格") + " " + Quote(dir.path() / "out.dbf"), "表 (U+8868)"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args);
      const auto r = RunCli(c.args, locale);
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(c.character), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "out.xls"));
    EXPECT_FALSE(fs::exists(dir.path() / "out.dbf"));
    // Text Windows-1251 holds still runs.
    const auto run = RunCli("run " + Quote(file) + " " + Arg("INSERT INTO Plain VALUES ('Привет «мир» №1')"), locale);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  const auto dump = RunCli("dump " + Quote(file) + " Plain");
  std::string expected = "TABLE Plain\nCOLUMNS\tWord:Text\n";
  for (std::size_t i = 0; i < std::size(kLocales); ++i) expected += "Привет «мир» №1\n";
  EXPECT_EQ(dump.out, expected + "ROWS " + std::to_string(std::size(kLocales)) + "\n");
}

}  // namespace
