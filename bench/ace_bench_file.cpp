// Makes the ACE benchmark file with our own writer: an Access 2016 .accdb holding the
// Bench table of the 300k-row fixture (same columns, indexes and rows, read from the
// unpacked .mdb). Not a timed benchmark: bench/dump_ace.sh runs it once, then times
// dump against mdb-export on its output.
// Usage: bench_ace_bench_file SOURCE.mdb OUT.accdb
#include <cstdio>
#include <exception>
#include <filesystem>

#include "jet/database.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE.mdb OUT.accdb\n", argv[0]);
    return 2;
  }
  try {
    const auto source = jet::Database::Open(argv[1], {.readOnly = true});
    const auto table = source->table(u"Bench");
    jet::NewTable bench{u"Bench", {}, {}};
    for (const auto& c : table->columns) {
      jet::NewColumn column;
      column.name = c.name;
      column.type = c.type;
      column.textChars = c.type == jet::ColumnType::Text ? c.textChars() : 255;
      column.autoNumber = c.autoNumber;
      bench.columns.push_back(column);
    }
    bench.indexes = {jet::NewIndex{u"PrimaryKey", {{u"ID", true}}, true, true, false, true},
                     jet::NewIndex{u"City", {{u"City", true}}, false, false, false, false}};
    jet::Database::Create(argv[2], u";LANGID=0x0409;CP=1252;COUNTRY=0");
    const auto out = jet::Database::Open(argv[2], {});
    out->createTable(bench);
    int rows = 0;
    out->begin();
    for (auto cursor = source->scan(*table); cursor->next();) {
      out->insert(u"Bench", cursor->row());
      if (++rows % 5000 == 0) {
        out->commit();
        out->begin();
      }
    }
    out->commit();
    std::printf("%d rows written into %s\n", rows, argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
