// Walking the 300 000-row Bench table through the table dataset, AsString on every field
// of every record (what the exports do), against the raw storage-engine scan that reads
// the same rows. Both include opening the table. Target: the walk within 1.5 times the
// scan. The table is unpacked once to /tmp/tabulon-bench/bench-300k.mdb.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_file.h"
#include "bench/bench_scan.h"
#include "data/ado_table.h"
#include "data/connection.h"
#include "data/connection_string.h"
#include "jet/database.h"

namespace {
namespace fs = std::filesystem;

using benchfile::BenchDatabase;

void BM_RawJetScan(benchmark::State& state) {
  const fs::path file = BenchDatabase();
  if (file.empty()) return state.SkipWithError("bench-300k.mdb.xz not found");
  auto database = jet::Database::Open(file, {});
  std::size_t rows = 0;
  for (auto _ : state) rows = benchfile::ScanBenchTable(*database);
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

// The bench table through a Jet connection, as the window opens it.
void OpenBenchTable(const fs::path& file, data::TADOConnection& connection, data::TADOTable& table) {
  connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                 data::ConnectionString::QuoteValue(file.string()));
  connection.Open();
  table.SetConnection(&connection);
  table.SetTableName("Bench");
}

// `countFirst`: the record count is asked right after the open (as the table report does),
// so the walk follows records the dataset has already counted.
void WalkAsString(benchmark::State& state, bool countFirst) {
  const fs::path file = BenchDatabase();
  if (file.empty()) return state.SkipWithError("bench-300k.mdb.xz not found");
  data::TADOConnection connection;
  data::TADOTable table;
  OpenBenchTable(file, connection, table);
  std::size_t rows = 0, bytes = 0;
  for (auto _ : state) {
    table.Close();
    table.Open();
    if (countFirst) benchmark::DoNotOptimize(table.RecordCount());
    rows = 0;
    const int fields = table.FieldCount();
    for (table.First(); !table.Eof(); table.Next()) {
      for (int i = 0; i < fields; ++i) bytes += table.Fields()[i].AsString().size();
      ++rows;
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

void BM_TableWalkAsString(benchmark::State& state) { WalkAsString(state, false); }

// The dataset alone: every value read, none turned into text.
void BM_TableWalkValues(benchmark::State& state) {
  const fs::path file = BenchDatabase();
  if (file.empty()) return state.SkipWithError("bench-300k.mdb.xz not found");
  data::TADOConnection connection;
  data::TADOTable table;
  OpenBenchTable(file, connection, table);
  for (auto _ : state) {
    table.Close();
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
      for (int i = 0; i < table.FieldCount(); ++i) benchmark::DoNotOptimize(&table.Fields()[i].Value());
  }
}
void BM_TableCountThenWalkAsString(benchmark::State& state) { WalkAsString(state, true); }

BENCHMARK(BM_RawJetScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TableWalkValues)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TableWalkAsString)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TableCountThenWalkAsString)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
