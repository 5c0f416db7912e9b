// The Jet SQL engine on the 300 000-row Bench table (ID primary key, Name, City, Qty,
// Price, Amount, Born, Active, Note): a full scan with a filter, GROUP BY with Count and
// Sum, 10 000 point lookups by the primary key (each one an index seek), a join of
// two Bench instances on the indexed key, and a repeated text reusing its compiled
// statement beside texts compiled at every run. The file is unpacked once to
// /tmp/tabulon-bench/bench-300k.mdb from the shared fixtures (TABULON_FIXTURES).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "jet/database.h"
#include "jet/sql/engine.h"

namespace {
namespace fs = std::filesystem;

fs::path BenchFile() {
  const fs::path file = "/tmp/tabulon-bench/bench-300k.mdb";
  if (fs::exists(file)) return file;
  const char* root = std::getenv("TABULON_FIXTURES");
  const fs::path packed = fs::path(root ? root : "../shared/fixtures") / "bench/bench-300k.mdb.xz";
  if (!fs::exists(packed)) throw std::runtime_error("missing " + packed.string() + " (set TABULON_FIXTURES)");
  fs::create_directories(file.parent_path());
  const std::string command = "xz -dkc '" + packed.string() + "' > '" + file.string() + ".part' && mv '" +
                              file.string() + ".part' '" + file.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot unpack " + packed.string());
  return file;
}

struct Session {
  std::unique_ptr<jet::Database> db;
  std::unique_ptr<jet::sql::Engine> engine;
  Session() {
    jet::Database::OpenOptions options;
    options.readOnly = true;
    db = jet::Database::Open(BenchFile(), options);
    engine = std::make_unique<jet::sql::Engine>(*db);
  }
};

Session& Shared() {
  static Session session;
  return session;
}

std::int64_t Drain(const std::u16string& sql) {
  auto rs = Shared().engine->query(sql);
  std::int64_t rows = 0;
  while (rs->next()) ++rows;
  return rows;
}

void RunQuery(benchmark::State& state, const char16_t* sql) {
  std::int64_t rows = 0;
  for (auto _ : state) rows = Drain(sql);
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_FullScanFilter(benchmark::State& state) {
  RunQuery(state, u"SELECT ID, Name, City, Price FROM Bench WHERE Price > 9000 AND City = 'Berlin'");
}
BENCHMARK(BM_FullScanFilter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GroupByCountSum(benchmark::State& state) {
  RunQuery(state, u"SELECT City, Count(*) AS N, Sum(Amount) AS Total FROM Bench GROUP BY City ORDER BY City");
}
BENCHMARK(BM_GroupByCountSum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PointLookup10000(benchmark::State& state) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> id(1, 300000);
  std::int64_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      const std::string key = std::to_string(id(random));
      found += Drain(u"SELECT * FROM Bench WHERE ID = " + std::u16string(key.begin(), key.end()));
    }
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["lookups_per_second"] = benchmark::Counter(static_cast<double>(state.iterations() * 10000), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointLookup10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_JoinOnIndexedKey(benchmark::State& state) {
  RunQuery(state, u"SELECT a.ID, a.Qty, b.Name FROM Bench AS a INNER JOIN Bench AS b ON b.ID = a.ID + 1 WHERE a.Qty > 900");
}
BENCHMARK(BM_JoinOnIndexedKey)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Compiled statements reused: the same text at every run (tokenized, parsed, bound and
// prepared once) beside texts that differ in one number (number + 0..999 in turn, more
// than the engine keeps: compiled at every run, as before it kept any), for a point
// lookup by the primary key and a count through the Qty index.
void RunText(benchmark::State& state, const std::string& before, int number, bool repeated) {
  int turn = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    const std::string text = before + std::to_string(repeated ? number : number + turn++ % 1000);
    rows += Drain(std::u16string(text.begin(), text.end()));
  }
  benchmark::DoNotOptimize(rows);
}
void BM_LookupRepeatedText(benchmark::State& state) { RunText(state, "SELECT * FROM Bench WHERE ID = ", 150000, true); }
void BM_LookupCompiledEachRun(benchmark::State& state) { RunText(state, "SELECT * FROM Bench WHERE ID = ", 150000, false); }
void BM_IndexCountRepeatedText(benchmark::State& state) {
  RunText(state, "SELECT Count(*) FROM Bench WHERE Qty = ", 7, true);
}
void BM_IndexCountCompiledEachRun(benchmark::State& state) {
  RunText(state, "SELECT Count(*) FROM Bench WHERE Qty = ", 7, false);
}
BENCHMARK(BM_LookupRepeatedText);
BENCHMARK(BM_LookupCompiledEachRun);
BENCHMARK(BM_IndexCountRepeatedText);
BENCHMARK(BM_IndexCountCompiledEachRun);

}  // namespace

BENCHMARK_MAIN();
