// RunSql of a select over 10 000 and 100 000 rows of the Bench table (ID, Name, City,
// Qty) into a headless results view, against walking the same result through the query
// dataset alone (with and without reading each value's text). The view appends each
// line to one growing text, as the results window appends to its document.
// Uses /tmp/tabulon-bench/bench-300k.mdb (unpacked by bench_sql_queries), or the file
// named by TABULON_BENCH_MDB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/ado_query.h"
#include "data/connection.h"
#include "sql/headless_results.h"
#include "sql/run_sql.h"
#include "text/numbers.h"

namespace {

std::string BenchFile() {
  const char* named = std::getenv("TABULON_BENCH_MDB");
  return named ? named : "/tmp/tabulon-bench/bench-300k.mdb";
}

data::TADOConnection* Connection() {
  static data::TADOConnection connection;
  if (!connection.Connected()) {
    connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + BenchFile());
    connection.Open();
  }
  return &connection;
}

text::AnsiString Select(std::int64_t rows) {
  return "SELECT TOP " + text::IntToStr(rows) + " ID, Name, City, Qty FROM Bench ";
}

struct DocumentResults : sql::HeadlessResults {
  std::string document;
  std::size_t lines = 0;
  void Clear() override { document.clear(); lines = 0; }
  void AddLine(const text::AnsiString& line) override {
    document += line;
    document += "\r\n";
    ++lines;
  }
};

bool HaveBenchFile(benchmark::State& state) {
  if (std::filesystem::exists(BenchFile())) return true;
  state.SkipWithError(("missing " + BenchFile() + " (run bench_sql_queries first)").c_str());
  return false;
}

void BM_RunSql(benchmark::State& state) {
  if (!HaveBenchFile(state)) return;
  data::TADOQuery adoQuery;
  adoQuery.SetConnection(Connection());
  sql::AdoQuery query(adoQuery);
  DocumentResults view;
  for (auto _ : state) {
    sql::RunSql(Select(state.range(0)), query, view, view);
    if (!view.Message().empty()) state.SkipWithError(view.Message().c_str());
  }
  state.counters["lines"] = static_cast<double>(view.lines);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RunSql)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

enum class Read { Nothing, Values, Text };

void Walk(benchmark::State& state, Read read) {
  if (!HaveBenchFile(state)) return;
  data::TADOQuery query;
  query.SetConnection(Connection());
  std::size_t bytes = 0;
  for (auto _ : state) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(Select(state.range(0)));
    query.Open();
    benchmark::DoNotOptimize(query.RecordCount());
    while (!query.Eof()) {
      if (read == Read::Text)
        for (int i = 1; i <= query.FieldCount(); ++i) bytes += query.FieldByNumber(i).AsString().size();
      if (read == Read::Values)
        for (int i = 1; i <= query.FieldCount(); ++i) benchmark::DoNotOptimize(&query.FieldByNumber(i).Value());
      query.Next();
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The dataset alone: moving through the records, reading no field.
void BM_AdoQueryWalk(benchmark::State& state) { Walk(state, Read::Nothing); }
BENCHMARK(BM_AdoQueryWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every field's value read, none turned into text: what any consumer of the result does.
void BM_AdoQueryWalkReadingValues(benchmark::State& state) { Walk(state, Read::Values); }
BENCHMARK(BM_AdoQueryWalkReadingValues)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdoQueryWalkReadingText(benchmark::State& state) { Walk(state, Read::Text); }
BENCHMARK(BM_AdoQueryWalkReadingText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
