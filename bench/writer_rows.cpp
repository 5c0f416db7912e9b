// The writer against SQLite on the same work: 100 000 rows (text, numbers, a date, a
// memo) into a table with a primary key and two secondary indexes (one on text) in one
// transaction, then a tenth of them updated and a tenth deleted, each in one
// transaction. Counters report rows per second.
//
// Single-row changes on the 300 000-row Bench table (as the grid writes each cell
// edit): each insert, update and delete a statement of its own; counters report
// milliseconds per change and the process's peak memory. The same updates and deletes
// run on SQLite's own copy of the rows (rollback journal, synchronous=FULL).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_file.h"
#include "jet/database.h"

namespace {

constexpr int kRows = 100000;

std::filesystem::path TempFile(const char* name) {
  auto p = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove(p);
  return p;
}

std::u16string Word(int i) {
  std::u16string s = u"Name ";
  for (char c : std::to_string((i * 7919) % kRows)) s.push_back(char16_t(c));
  return s;
}

std::u16string Memo(int i) { return std::u16string(std::size_t(40 + i % 200), char16_t(u'a' + i % 26)); }

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Report(benchmark::State& state, double insert, double update, double remove) {
  state.counters["insert_rows_per_s"] = kRows / insert;
  state.counters["update_rows_per_s"] = (kRows / 10) / update;
  state.counters["delete_rows_per_s"] = (kRows / 10) / remove;
}

void BM_JetWriter(benchmark::State& state) {
  for (auto _ : state) {
    auto file = TempFile("tabulon_bench_writer.mdb");
    jet::Database::Create(file, u";LANGID=0x0409;CP=1252;COUNTRY=0");
    auto db = jet::Database::Open(file, {});
    jet::NewTable t;
    t.name = u"Items";
    auto col = [](std::u16string n, jet::ColumnType type) { jet::NewColumn c; c.name = n; c.type = type; return c; };
    t.columns = {col(u"ID", jet::ColumnType::Long), col(u"Name", jet::ColumnType::Text), col(u"Qty", jet::ColumnType::Long),
                 col(u"Price", jet::ColumnType::Double), col(u"Made", jet::ColumnType::DateTime), col(u"Notes", jet::ColumnType::Memo)};
    t.indexes = {jet::NewIndex{u"PrimaryKey", {{u"ID", true}}, true, true, false, true},
                 jet::NewIndex{u"ByName", {{u"Name", true}}, false, false, false, false},
                 jet::NewIndex{u"ByQty", {{u"Qty", true}}, false, false, false, false}};
    db->createTable(t);
    std::vector<jet::RowId> ids;
    ids.reserve(kRows);
    auto start = std::chrono::steady_clock::now();
    db->begin();
    for (int i = 0; i < kRows; ++i)
      ids.push_back(db->insert(u"Items", {std::int32_t(i), Word(i), std::int32_t(i % 1000), i * 0.25,
                                          jet::DateTime{40000.0 + i % 3000}, Memo(i)}));
    db->commit();
    double insert = Seconds(start);
    start = std::chrono::steady_clock::now();
    db->begin();
    for (int i = 0; i < kRows; i += 10)
      db->update(u"Items", ids[std::size_t(i)], {std::int32_t(i), Word(i + 1), std::int32_t(i % 997), i * 0.5,
                                                  jet::DateTime{41000.0}, Memo(i + 3)});
    db->commit();
    double update = Seconds(start);
    start = std::chrono::steady_clock::now();
    db->begin();
    for (int i = 5; i < kRows; i += 10) db->remove(u"Items", ids[std::size_t(i)]);
    db->commit();
    double remove = Seconds(start);
    Report(state, insert, update, remove);
    db.reset();
    std::filesystem::remove(file);
  }
}

void BM_JetSingleRowChanges(benchmark::State& state) {
  const auto source = benchfile::BenchDatabase();
  if (source.empty()) return state.SkipWithError("bench-300k.mdb.xz not found");
  constexpr int kChanges = 200;
  for (auto _ : state) {
    auto file = TempFile("tabulon_bench_single_rows.mdb");
    std::filesystem::copy_file(source, file);
    auto db = jet::Database::Open(file, {});
    auto def = db->table(u"Bench");
    // Rows spread over the table, read before the clock starts.
    std::vector<std::pair<jet::RowId, std::vector<jet::Value>>> rows;
    auto cursor = db->scan(*def);
    for (int n = 0; cursor->next(); ++n)
      if (n % 1000 == 0) rows.emplace_back(cursor->rowId(), cursor->row());
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kChanges; ++i) {
      auto row = rows[std::size_t(i) % rows.size()].second;
      row[0] = std::monostate{};
      row[1] = Word(i);
      db->insert(u"Bench", row);
    }
    double insert = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kChanges; ++i) {
      auto& [id, values] = rows[std::size_t(i) % rows.size()];
      auto row = values;
      row[1] = Word(i + 7);
      db->update(u"Bench", id, row);
    }
    double update = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kChanges && i < int(rows.size()); ++i) db->remove(u"Bench", rows[std::size_t(i)].first);
    double remove = Seconds(start);
    state.counters["insert_ms_per_row"] = insert * 1000 / kChanges;
    state.counters["update_ms_per_row"] = update * 1000 / kChanges;
    state.counters["delete_ms_per_row"] = remove * 1000 / std::min<double>(kChanges, double(rows.size()));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
    db.reset();
    std::filesystem::remove(file);
  }
}

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void Bind(sqlite3_stmt* st, int at, const jet::Value& v) {
  if (const auto* i = std::get_if<std::int32_t>(&v)) sqlite3_bind_int(st, at, *i);
  else if (const auto* d = std::get_if<double>(&v)) sqlite3_bind_double(st, at, *d);
  else if (const auto* c = std::get_if<jet::Currency>(&v)) sqlite3_bind_int64(st, at, c->scaled);
  else if (const auto* t = std::get_if<jet::DateTime>(&v)) sqlite3_bind_double(st, at, t->days);
  else if (const auto* b = std::get_if<bool>(&v)) sqlite3_bind_int(st, at, *b);
  else if (const auto* s = std::get_if<std::u16string>(&v)) sqlite3_bind_text16(st, at, s->data(), int(s->size() * 2), SQLITE_TRANSIENT);
  else sqlite3_bind_null(st, at);
}

// The Bench rows in a SQLite file of their own with the same indexes (ID as the
// rowid, City, Qty), made once beside the unpacked fixture; the import is not timed.
std::filesystem::path BenchSqlite(const std::filesystem::path& source) {
  const auto made = source.parent_path() / "bench-300k.sqlite";
  if (std::filesystem::exists(made)) return made;
  const auto partial = std::filesystem::path(made.string() + ".part");
  std::filesystem::remove(partial);
  sqlite3* db = nullptr;
  sqlite3_open(partial.c_str(), &db);
  Exec(db, "CREATE TABLE Bench(ID INTEGER PRIMARY KEY, Name TEXT, City TEXT, Qty INTEGER, Price REAL, Amount INTEGER,"
           " Born REAL, Active INTEGER, Note TEXT); BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Bench VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  auto jetDb = jet::Database::Open(source, {});
  auto cursor = jetDb->scan(*jetDb->table(u"Bench"));
  while (cursor->next()) {
    const auto& row = cursor->row();
    for (std::size_t i = 0; i < row.size(); ++i) Bind(ins, int(i) + 1, row[i]);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Exec(db, "COMMIT; CREATE INDEX ByCity ON Bench(City); CREATE INDEX ByQty ON Bench(Qty)");
  sqlite3_close(db);
  std::filesystem::rename(partial, made);
  return made;
}

// The same single-row changes on the same rows as BM_JetSingleRowChanges, each an
// autocommitted statement, in SQLite's rollback-journal mode (journal_mode=DELETE)
// with synchronous=FULL.
void BM_SqliteSingleRowChanges(benchmark::State& state) {
  const auto source = benchfile::BenchDatabase();
  if (source.empty()) return state.SkipWithError("bench-300k.mdb.xz not found");
  const auto sqliteSource = BenchSqlite(source);
  constexpr int kChanges = 200;
  for (auto _ : state) {
    auto file = TempFile("tabulon_bench_single_rows.sqlite");
    std::filesystem::copy_file(sqliteSource, file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
    std::vector<std::int64_t> ids;
    for (std::int64_t id = 1; id <= 300000; id += 1000) ids.push_back(id);
    sqlite3_stmt *upd = nullptr, *del = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Bench SET Name=? WHERE ID=?", -1, &upd, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM Bench WHERE ID=?", -1, &del, nullptr);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kChanges; ++i) {
      Bind(upd, 1, Word(i + 7));
      sqlite3_bind_int64(upd, 2, ids[std::size_t(i) % ids.size()]);
      sqlite3_step(upd);
      sqlite3_reset(upd);
    }
    double update = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kChanges && i < int(ids.size()); ++i) {
      sqlite3_bind_int64(del, 1, ids[std::size_t(i)]);
      sqlite3_step(del);
      sqlite3_reset(del);
    }
    double remove = Seconds(start);
    state.counters["update_ms_per_row"] = update * 1000 / kChanges;
    state.counters["delete_ms_per_row"] = remove * 1000 / std::min<double>(kChanges, double(ids.size()));
    sqlite3_finalize(upd);
    sqlite3_finalize(del);
    sqlite3_close(db);
    std::filesystem::remove(file);
  }
}

void BM_Sqlite(benchmark::State& state) {
  for (auto _ : state) {
    auto file = TempFile("tabulon_bench_writer.sqlite");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    Exec(db, "CREATE TABLE Items(ID INTEGER PRIMARY KEY, Name TEXT, Qty INTEGER, Price REAL, Made REAL, Notes TEXT);"
             "CREATE INDEX ByName ON Items(Name); CREATE INDEX ByQty ON Items(Qty);");
    auto utf8 = [](const std::u16string& s) { return std::string(s.begin(), s.end()); };
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Items VALUES(?,?,?,?,?,?)", -1, &ins, nullptr);
    auto start = std::chrono::steady_clock::now();
    Exec(db, "BEGIN");
    for (int i = 0; i < kRows; ++i) {
      std::string name = utf8(Word(i)), memo = utf8(Memo(i));
      sqlite3_bind_int(ins, 1, i);
      sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 3, i % 1000);
      sqlite3_bind_double(ins, 4, i * 0.25);
      sqlite3_bind_double(ins, 5, 40000.0 + i % 3000);
      sqlite3_bind_text(ins, 6, memo.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    Exec(db, "COMMIT");
    double insert = Seconds(start);
    sqlite3_stmt* upd = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Items SET Name=?, Qty=?, Price=?, Made=?, Notes=? WHERE ID=?", -1, &upd, nullptr);
    start = std::chrono::steady_clock::now();
    Exec(db, "BEGIN");
    for (int i = 0; i < kRows; i += 10) {
      std::string name = utf8(Word(i + 1)), memo = utf8(Memo(i + 3));
      sqlite3_bind_text(upd, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(upd, 2, i % 997);
      sqlite3_bind_double(upd, 3, i * 0.5);
      sqlite3_bind_double(upd, 4, 41000.0);
      sqlite3_bind_text(upd, 5, memo.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(upd, 6, i);
      sqlite3_step(upd);
      sqlite3_reset(upd);
    }
    Exec(db, "COMMIT");
    double update = Seconds(start);
    sqlite3_stmt* del = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM Items WHERE ID=?", -1, &del, nullptr);
    start = std::chrono::steady_clock::now();
    Exec(db, "BEGIN");
    for (int i = 5; i < kRows; i += 10) {
      sqlite3_bind_int(del, 1, i);
      sqlite3_step(del);
      sqlite3_reset(del);
    }
    Exec(db, "COMMIT");
    double remove = Seconds(start);
    Report(state, insert, update, remove);
    sqlite3_finalize(ins);
    sqlite3_finalize(upd);
    sqlite3_finalize(del);
    sqlite3_close(db);
    std::filesystem::remove(file);
  }
}

}  // namespace

BENCHMARK(BM_JetSingleRowChanges)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteSingleRowChanges)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JetWriter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
