#include "migrate/migration.h"

#include <list>
#include <map>

#include "migrate/schema_translation.h"

namespace migrate {
namespace {

long long CopyRows(const jet::Database& source, const TargetTable& table, Target& target) {
  auto writer = target.rows(table);
  auto cursor = source.scan(*table.definition);
  long long count = 0;
  while (cursor->next()) {
    writer->write(cursor->row());
    ++count;
  }
  writer->finish();
  return count;
}

// A view may read another one: each round makes those whose sources exist by then.
int CreateViews(const std::vector<TargetView>& views, Target& target, std::vector<std::string>& notes) {
  std::list<const TargetView*> pending;
  for (const auto& v : views) pending.push_back(&v);
  std::map<const TargetView*, std::string> reasons;
  int made = 0;
  for (bool progress = true; progress && !pending.empty();) {
    progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      if (target.createView(**it, reasons[*it])) {
        ++made;
        progress = true;
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const TargetView* v : pending) notes.push_back("query " + v->name + " is no view: " + reasons[v]);
  return made;
}

}  // namespace

MigrationReport Migrate(const jet::Database& source, Target& target) {
  TargetSchema schema = TranslateSchema(source, target.dialect());
  MigrationReport report;
  report.notes = std::move(schema.notes);
  target.begin();
  for (const auto& t : schema.tables) {
    target.createTable(t);
    report.rows += CopyRows(source, t, target);
    target.finishTable(t);
    ++report.tables;
  }
  target.addForeignKeys(schema.tables);
  report.views = CreateViews(schema.views, target, report.notes);
  target.commit();
  return report;
}

}  // namespace migrate
