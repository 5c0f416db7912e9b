// Writing rows through the dBASE IV driver: 300 000 insert statements as the DBF export
// sends them (column list, CR LF, values), each one parsed, checked and appended with
// the record count brought up to date on disk. Target: at least 100 000 rows per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbase/driver.h"

namespace {
namespace fs = std::filesystem;

constexpr int kRows = 300000;

std::vector<std::string> Statements(int distinct) {
  std::vector<std::string> out;
  for (int i = 0; i < distinct; ++i) {
    out.push_back(
        "insert into [bench.dbf] ([ID], [Name], [Surname], [Born], [Paid], [Amount], [City])\r\n"
        "values (" + std::to_string(i * 7 + 1) + ", 'Name " + std::to_string(i) + "', 'O''Surname', '" +
        std::to_string(i % 28 + 1) + ".0" + std::to_string(i % 9 + 1) + ".19" + std::to_string(50 + i % 50) +
        "', " + (i % 2 ? "True" : "False") + ", " + std::to_string(i) + ".25, 'City number " + std::to_string(i % 100) + "')");
  }
  return out;
}

void BM_DbaseInsert300k(benchmark::State& state) {
  const auto statements = Statements(1000);
  const fs::path folder = fs::temp_directory_path() / ("tabulon-bench-dbase-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(folder / "bench.dbf");
    dbase::Driver driver(folder);
    driver.execute(
        "CREATE TABLE [bench.dbf] ([ID] INTEGER, [Name] CHAR, [Surname] CHAR, [Born] DATE, [Paid] BIT, "
        "[Amount] FLOAT, [City] CHAR)");
    state.ResumeTiming();
    for (int i = 0; i < kRows; ++i) driver.execute(statements[static_cast<std::size_t>(i) % statements.size()]);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
  fs::remove_all(folder);
}
BENCHMARK(BM_DbaseInsert300k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
