#pragma once
// The rows of a table formatted by several threads at once and handed on in storage
// order. The table's page list is cut into chunks; each thread takes the next chunk no
// thread has taken, scans it through a database of its own (its own pager and page
// cache: the engine's objects are never shared between threads) and formats its rows
// into a text of its own; the calling thread hands the texts on in chunk order. Only a
// few chunks are ahead of the one handed on next, so memory stays bounded whatever the
// size of the table.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/database.h"

namespace cli {

// One thread's view of the file: a database open on it (inside a read transaction that
// holds the state every reader sees) and the table's definition there.
struct RowReader {
  const jet::Database* database = nullptr;
  std::shared_ptr<const jet::TableDef> table;
};

using RowFormatter = std::function<void(std::string& out, std::span<const jet::Value> row)>;

// Formats the rows on `pages` (the table's page list, jet::Database::tablePages) with one
// thread per reader, `chunkPages` pages at a time, and calls `handOn` with each chunk's
// text in order (it may take the text's contents). Returns the number of rows. A failure
// while reading a chunk is thrown after the texts of the chunks before it and the rows of
// that chunk before the failure were handed on: what one scan would have given.
std::uint64_t FormatRowsInParallel(std::span<const RowReader> readers, const std::vector<std::uint32_t>& pages,
                                   std::size_t chunkPages, const RowFormatter& format,
                                   const std::function<void(std::string& text)>& handOn);

}  // namespace cli
