#pragma once
// Every row of the Bench table read through the storage engine's scan; the row count.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "jet/database.h"

namespace benchfile {

inline std::size_t ScanBenchTable(const jet::Database& database) {
  auto cursor = database.scan(*database.table(u"Bench"));
  std::size_t rows = 0;
  while (cursor->next()) {
    benchmark::DoNotOptimize(cursor->row().data());
    ++rows;
  }
  return rows;
}

}  // namespace benchfile
