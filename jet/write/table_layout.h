#pragma once
// The write side's reads and writes of table definitions on the pages of its store;
// the definition itself (`TableLayout`: its fields, its parse and its bytes) is owned
// by jet/format/table_definition.
#include <cstdint>
#include <functional>
#include <vector>

#include "jet/format/table_definition.h"
#include "jet/write/bytes.h"

namespace jet::write {

class PageStore;

// Reads a definition from its pages. Error when damaged.
TableLayout ReadTableLayout(PageStore& store, std::uint32_t page);
// Writes a definition over its pages, adding or freeing continuation pages as needed.
// New pages come from `allocate`; pages no longer needed are returned in `freed`.
void WriteTableLayout(PageStore& store, TableLayout& layout,
                      const std::function<std::uint32_t()>& allocate,
                      std::vector<std::uint32_t>& freed);

}  // namespace jet::write
