// Passwords in tabulon-cli: encrypted Access 2007-2019 files through every reading
// command, missing and wrong passwords, and the password never shown: not in output,
// messages, --help or the process list.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"

namespace {

using namespace clitest;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(PasswordCli, EncryptedFilesThroughEveryReadingCommand) {
  REQUIRE_CLI();
  TABULON_REQUIRE_FIXTURE(twin, "ace/nopasswordV2010.accdb");
  testsupport::TempDir dir;
  int checked = 0;
  for (const char* name : {"ace/passwordV2010.accdb", "ace/agileEncryptedV2010.accdb"}) {
    const auto fixture = testsupport::Fixture(name);
    if (!fixture) continue;
    SCOPED_TRACE(name);
    // A name without the word in it, so no output can show the password by the path.
    const auto file = dir.path() / ("locked-" + std::to_string(checked) + ".accdb");
    std::filesystem::copy_file(*fixture, file);
    const std::string pw = " --password password";
    const CliRun dump = RunCli("dump " + Quote(file) + pw);
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, RunCli("dump " + Quote(twin)).out);
    const CliRun sql = RunCli("sql " + Quote(file) + pw + " \"SELECT Data FROM Table1 WHERE ID = 2\"");
    EXPECT_EQ(sql.status, 0) << sql.err;
    EXPECT_EQ(sql.out, "COLUMNS\tData:Text\nTwo\nROWS 1\n");
    const CliRun report = RunCli("report " + Quote(file) + pw);
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("Table1 (Type:TABLE)"), std::string::npos);
    const CliRun info = RunCli("info " + Quote(file) + " Table1" + pw);
    EXPECT_EQ(info.status, 0) << info.err;
    const auto tsv = dir.path() / "Table1.tsv";
    const CliRun exported = RunCli("export-tsv " + Quote(file) + " Table1 " + Quote(tsv) + pw);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(FileText(tsv).find("Three"), std::string::npos);
    for (const CliRun* run : {&dump, &sql, &report, &info, &exported})
      EXPECT_EQ(Lower(run->out + run->err).find("password"), std::string::npos) << run->out << run->err;
    EXPECT_EQ(Lower(FileText(tsv)).find("password"), std::string::npos);

    for (const std::string& command : {"dump " + Quote(file), "report " + Quote(file), "sql " + Quote(file) + " \"SELECT 1\""}) {
      const CliRun missing = RunCli(command);
      EXPECT_EQ(missing.status, 1);
      EXPECT_NE(missing.err.find("the password is required"), std::string::npos) << missing.err;
      const CliRun wrong = RunCli(command + " --password='s3cret-Ключ'");
      EXPECT_EQ(wrong.status, 1);
      EXPECT_NE(wrong.err.find("wrong database password"), std::string::npos) << wrong.err;
      EXPECT_EQ(wrong.err.find("s3cret"), std::string::npos) << wrong.err;
      EXPECT_EQ(wrong.out.find("s3cret"), std::string::npos) << wrong.out;
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no encrypted fixtures (set TABULON_FIXTURES)";
}

TEST(PasswordCli, HelpNeverShowsThePassword) {
  REQUIRE_CLI();
  ::setenv("TABULON_PASSWORD", "Zq9-env-secret", 1);
  const CliRun help = RunCli("--help");
  const CliRun usage = RunCli("dump --password=Zq9-option-secret");
  ::unsetenv("TABULON_PASSWORD");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(usage.status, 2);
  for (const CliRun* run : {&help, &usage}) {
    EXPECT_EQ((run->out + run->err).find("Zq9"), std::string::npos) << run->out << run->err;
  }
}

// The arguments a running process shows to every user.
std::vector<std::string> ProcessArguments(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

// Is the process blocked in write(2)? (/proc/PID/syscall starts with the call's number.)
std::optional<bool> BlockedInWrite(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  if (!(in >> number)) return std::nullopt;
  return number == "1";
}

// tabulon-cli writes into a pipe that is already full, so it stays alive, blocked in
// its last write, long after it read its arguments: its command line then holds the
// password no more.
TEST(PasswordCli, CommandLinePasswordLeavesTheProcessList) {
  REQUIRE_CLI();
  TABULON_REQUIRE_FIXTURE(fixture, "jet4/passwordV2000.mdb");
  testsupport::TempDir dir;
  const auto file = dir.path() / "locked.mdb";
  std::filesystem::copy_file(fixture, file);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const char filler[4096] = {};
  while (::write(fds[1], filler, sizeof filler) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, 0);
  const std::string cli = Cli().string(), path = file.string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execl(cli.c_str(), "tabulon-cli", "dump", path.c_str(), "--password", "password", "--password=password", "--",
            "Table1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::optional<bool> blocked;
  for (int i = 0; i < 1000 && !(blocked = BlockedInWrite(pid)).value_or(false); ++i) {
    if (!blocked) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto args = ProcessArguments(pid);
  // Drain the pipe so the program can finish.
  char buffer[65536];
  while (::read(fds[0], buffer, sizeof buffer) > 0) {
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!blocked) GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
  ASSERT_TRUE(*blocked) << "tabulon-cli never blocked on its output";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GE(args.size(), 6u);
  EXPECT_EQ(args[1], "dump");
  EXPECT_EQ(args[3], "--password");
  for (const auto& arg : args) {
    EXPECT_EQ(arg.find("password", arg.rfind("--password") == 0 ? 10 : 0), std::string::npos) << arg;
  }
}

}  // namespace
