// Referential integrity in the writer: 100 000 child rows inserted in one transaction
// into a table related to a 10 000-row parent, with the relationship enforced (each
// row's parent looked up through the parent's primary key) and not enforced: first one
// child per parent, then the others, whose parents were found before; then,
// where it is enforced with cascading deletes, 1 000 parents deleted, each taking its
// ten children. Counters report rows per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "jet/database.h"

namespace {

constexpr int kParents = 10000;
constexpr int kChildren = 100000;
constexpr int kDeletedParents = 1000;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

jet::NewColumn Col(std::u16string name, jet::ColumnType type) {
  jet::NewColumn c;
  c.name = std::move(name);
  c.type = type;
  c.textChars = 50;
  return c;
}

void BM_RelatedInserts(benchmark::State& state) {
  const bool enforced = state.range(0) != 0;
  for (auto _ : state) {
    auto file = std::filesystem::temp_directory_path() / "tabulon_bench_relationships.mdb";
    std::filesystem::remove(file);
    jet::Database::Create(file, u";LANGID=0x0409;CP=1252;COUNTRY=0");
    auto db = jet::Database::Open(file, {});
    db->createTable({u"Parent", {Col(u"ID", jet::ColumnType::Long), Col(u"Name", jet::ColumnType::Text)},
                     {jet::NewIndex{u"PrimaryKey", {{u"ID", true}}, true, true, false, true}}});
    db->createTable({u"Child", {Col(u"ID", jet::ColumnType::Long), Col(u"Parent", jet::ColumnType::Long), Col(u"Name", jet::ColumnType::Text)},
                     {jet::NewIndex{u"PrimaryKey", {{u"ID", true}}, true, true, false, true},
                      jet::NewIndex{u"ByParent", {{u"Parent", true}}, false, false, false, false}}});
    jet::NewRelationship relationship{u"ParentChild", u"Child", u"Parent", {{u"Parent", u"ID"}}};
    relationship.enforced = enforced;
    relationship.cascadeDeletes = enforced;
    db->addRelationship(relationship);
    std::vector<jet::RowId> parents;
    db->begin();
    for (int i = 0; i < kParents; ++i) parents.push_back(db->insert(u"Parent", {std::int32_t(i), std::u16string(u"parent")}));
    db->commit();

    // The first child of each parent, then the others (parents found before).
    db->begin();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kParents; ++i) db->insert(u"Child", {std::int32_t(i), std::int32_t(i), std::u16string(u"child")});
    state.counters["first_child_inserts_per_s"] = kParents / Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = kParents; i < kChildren; ++i)
      db->insert(u"Child", {std::int32_t(i), std::int32_t(i % kParents), std::u16string(u"child")});
    state.counters["more_child_inserts_per_s"] = (kChildren - kParents) / Seconds(start);
    db->commit();
    if (enforced) {
      start = std::chrono::steady_clock::now();
      db->begin();
      for (int i = 0; i < kDeletedParents; ++i) db->remove(u"Parent", parents[std::size_t(i)]);
      db->commit();
      state.counters["cascading_parent_deletes_per_s"] = kDeletedParents / Seconds(start);
    }
    db.reset();
    std::filesystem::remove(file);
  }
}
BENCHMARK(BM_RelatedInserts)->ArgName("enforced")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
