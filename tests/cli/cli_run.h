#pragma once
// Running tabulon-cli from a test: its exit status, standard output and standard error.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

namespace clitest {

inline std::filesystem::path Cli() { return testsupport::BinaryDir() / "cli" / "tabulon-cli"; }

inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Runs tabulon-cli with the arguments; standard error is kept apart in `err`.
struct CliRun {
  int status;
  std::string out, err;
};
inline CliRun RunCli(const std::string& args) {
  testsupport::TempDir dir;
  const auto errFile = dir.path() / "stderr";
  const auto r = testsupport::RunCommand(Quote(Cli()) + " " + args + " 2>" + Quote(errFile));
  std::ifstream in(errFile);
  std::string err((std::istreambuf_iterator<char>(in)), {});
  return {r.status, r.out, err};
}

}  // namespace clitest

#define REQUIRE_CLI() \
  if (!std::filesystem::exists(::clitest::Cli())) GTEST_SKIP() << "tabulon-cli not built"
