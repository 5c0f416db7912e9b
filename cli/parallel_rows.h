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

#include "cli/options.h"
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

// Databases of the threads that format rows, each in a read transaction of its own.
struct Formatters {
  std::vector<std::unique_ptr<jet::Database>> databases;
  std::vector<std::unique_ptr<jet::ReadTransaction>> reads;
};

// The --jobs option: threads that format rows (1 to 3; by default one per processor, at
// most two).
unsigned JobsOption(const CliOptions& options);

// N databases open on the file `db` reads, in its state; none when N < 2, or when the
// file cannot be opened again as the same file (then one thread does it all).
Formatters OpenFormatters(const jet::Database& db, const std::string& file, const CliOptions& options, unsigned jobs);

// Every row of `table` formatted and handed on in storage order, as FormatRowsInParallel
// does: by the formatters' threads when there are such and the table has more than one
// chunk of pages, else by one scan of `db` on this thread. Returns the number of rows.
std::uint64_t FormatTableRows(const jet::Database& db, const jet::TableDef& table, const Formatters& formatters,
                              const RowFormatter& format, const std::function<void(std::string& text)>& handOn);

}  // namespace cli
