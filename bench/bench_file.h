#pragma once
// The 300 000-row Bench table, unpacked once to /tmp/tabulon-bench/bench-300k.mdb from
// the fixtures' bench/bench-300k.mdb.xz. Empty path when it cannot be had.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchfile {

// $TABULON_FIXTURES, else the fixtures' default place: shared/fixtures beside the source tree.
inline std::filesystem::path FixturesDir() {
  const char* env = std::getenv("TABULON_FIXTURES");
  return env && *env ? std::filesystem::path(env)
                     : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "fixtures";
}

inline std::filesystem::path BenchDatabase() {
  namespace fs = std::filesystem;
  const fs::path unpacked = "/tmp/tabulon-bench/bench-300k.mdb";
  if (fs::exists(unpacked)) return unpacked;
  const fs::path packed = FixturesDir() / "bench" / "bench-300k.mdb.xz";
  fs::create_directories(unpacked.parent_path());
  const fs::path partial = unpacked.string() + ".part";
  const std::string command = "xz -dkc '" + packed.string() + "' > '" + partial.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  fs::rename(partial, unpacked);
  return unpacked;
}

}  // namespace benchfile
