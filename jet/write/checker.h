#pragma once
// Consistency check of a database file: every index of every table against the rows
// (each row has its entries, each entry its row, entries in key order), row counts,
// the usage maps (a table's pages are its data pages; no page is both free and in use),
// and the enforced relationships (check_relationships.h). Reads only.
#include <filesystem>
#include <string>
#include <vector>

namespace jet::write {

struct CheckReport {
  std::vector<std::string> problems;  // empty: the file is consistent
  int tables = 0, indexes = 0;
  long rows = 0;
  bool ok() const { return problems.empty(); }
};

CheckReport CheckDatabase(const std::filesystem::path& file);

}  // namespace jet::write
