/*
 * Finds the folders, fixtures and programs the tests depend on. The fixture, build and source
 * folders each come from an environment variable if it is set and not empty, else from a path
 * compiled in as a macro. Fixture lookups start at FixturesRoot and turn a missing folder into
 * nullopt or an empty list, so a test can skip. Program lookups go through RunCommand, which hands
 * its text to a shell.
 */
#include "tests/support/fixtures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace testsupport {

std::optional<fs::path> FixturesRoot() {
  const char* env = std::getenv("TABULON_FIXTURES");
  fs::path root = (env && *env) ? fs::path(env) : fs::path(TABULON_DEFAULT_FIXTURES);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return std::nullopt;
  return root;
}

std::optional<fs::path> Fixture(const std::string& relative) {
  auto root = FixturesRoot();
  if (!root) return std::nullopt;
  fs::path p = *root / relative;
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

namespace {

std::vector<fs::path> FixturesIn(const char* folder, const char* extension) {
  std::vector<fs::path> files;
  auto root = FixturesRoot();
  if (!root) return files;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an end iterator, so the list stays empty.
  for (const auto& e : fs::directory_iterator(*root / folder, ec))
    if (e.path().extension() == extension) files.push_back(e.path());
  // Directory order is unspecified; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<fs::path> Jet4Fixtures() { return FixturesIn("jet4", ".mdb"); }
std::vector<fs::path> AceFixtures() { return FixturesIn("ace", ".accdb"); }
std::vector<fs::path> Jet3Fixtures() { return FixturesIn("jet3", ".mdb"); }

fs::path BinaryDir() {
  const char* env = std::getenv("TABULON_BINARY");
  return (env && *env) ? fs::path(env) : fs::path(TABULON_DEFAULT_BINARY);
}

fs::path SourceDir() {
  const char* env = std::getenv("TABULON_SOURCE");
  return (env && *env) ? fs::path(env) : fs::path(TABULON_SOURCE_DIR);
}

bool HaveProgram(const std::string& name) {
  return RunCommand("command -v '" + name + "' >/dev/null 2>&1").status == 0;
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() / ("tabulon-test-" + std::to_string(rd()));
    // create_directory returns false when the name is already taken, and a new number is drawn;
    // other errors throw and leave the loop.
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights come back first, since entries of a read-only folder could not be removed. Errors
  // go to ec because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TempDir::copy(const fs::path& file) const {
  fs::path target = path_ / file.filename();
  fs::copy_file(file, target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  return target;
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 65536> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  int status = pclose(pipe);
  // A command ended by a signal gives -1, the same status as a pipe that could not be opened.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<long long> LeadingNumber(std::string_view text, int base) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  long long value = 0;
  // Parsing stops at the first character that is no digit of the base: "42 rows" gives 42, but
  // "0x1F" in base 16 gives 0. A leading plus sign gives nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

}  // namespace testsupport
