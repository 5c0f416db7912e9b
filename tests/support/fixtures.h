#pragma once
// Where tests find their inputs: the shared fixtures (one setting, TABULON_FIXTURES,
// default ../shared/fixtures beside the project), the build tree (for tabulon-cli),
// and fresh temporary folders for files a test writes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// Root of the shared fixtures, or nullopt when the folder is missing.
std::optional<std::filesystem::path> FixturesRoot();

// A fixture file (relative to the root, e.g. "jet4/testV2000.mdb"), or nullopt when absent.
std::optional<std::filesystem::path> Fixture(const std::string& relative);

// Every *.mdb of jet4/, sorted by name; empty when the folder is missing.
std::vector<std::filesystem::path> Jet4Fixtures();
// Every *.accdb of ace/ (Access 2007-2019), sorted by name; empty when the folder is missing.
std::vector<std::filesystem::path> AceFixtures();
// Every Access 97 (Jet 3) fixture (jet3/*.mdb).
std::vector<std::filesystem::path> Jet3Fixtures();

// The build tree (where tabulon-cli lives).
std::filesystem::path BinaryDir();

// The source tree: $TABULON_SOURCE, else the one this build was configured from.
std::filesystem::path SourceDir();

// Is an external program (mdb-export, node, ...) on the PATH?
bool HaveProgram(const std::string& name);

// A new empty folder under the system temp dir, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Copies a fixture into the folder (writable) and returns the copy's path.
  std::filesystem::path copy(const std::filesystem::path& file) const;
 private:
  std::filesystem::path path_;
};

// Runs a shell command, returns its exit status and standard output.
struct CommandResult {
  int status = -1;
  std::string out;
};
CommandResult RunCommand(const std::string& command);

// The whole number at the start of `text` (after blanks), in `base`; nullopt when there
// is none or it does not fit. For reading the output of other programs.
std::optional<long long> LeadingNumber(std::string_view text, int base = 10);

}  // namespace testsupport

// Skips the current test, with the reason, when a fixture is missing.
#define TABULON_REQUIRE_FIXTURE(var, relative)                                   \
  auto var##_opt = ::testsupport::Fixture(relative);                             \
  if (!var##_opt) GTEST_SKIP() << "fixture missing: " << (relative)              \
                               << " (set TABULON_FIXTURES)";                     \
  const std::filesystem::path var = *var##_opt

// Skips the current test when an external program is not installed.
#define TABULON_REQUIRE_PROGRAM(name)                                            \
  if (!::testsupport::HaveProgram(name)) GTEST_SKIP() << "program missing: " << (name)
