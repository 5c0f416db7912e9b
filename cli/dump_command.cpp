// tabulon-cli dump FILE [--password PW] [--jobs N] [TABLE ...]: the rows of every user
// table (or of the named tables) in the stable dump form of jet/dump_format.h. A table of
// more than one chunk of pages is formatted by N threads (by default one per processor),
// each through its own open database; the text is the same whatever N.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <thread>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/parallel_rows.h"
#include "jet/byte_io.h"
#include "jet/dump_format.h"
#include "jet/text_codec.h"

namespace {

// Output goes out in large blocks: one fwrite per ~1 MB.
class BlockWriter {
 public:
  ~BlockWriter() { flush(); }
  std::string& buffer() { return buffer_; }
  void maybeFlush() {
    if (buffer_.size() >= (1u << 20)) flush();
  }
  void flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
      throw std::runtime_error("cannot write the output");
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

// Pages a thread formats at a time: large enough that handing texts on costs little,
// small enough that the chunks in flight hold a few megabytes at most.
constexpr std::size_t kChunkPages = 128;

// Databases of the threads that format rows, each in a read transaction of its own.
struct Formatters {
  std::vector<std::unique_ptr<jet::Database>> databases;
  std::vector<std::unique_ptr<jet::ReadTransaction>> reads;
};

// N databases open on the file `db` reads, in its state; none when N < 2, or when the
// file cannot be opened again as the same file (then one thread does it all).
Formatters OpenFormatters(const jet::Database& db, const std::string& file, const cli::CliOptions& options,
                          unsigned jobs) {
  Formatters f;
  if (jobs < 2) return f;
  try {
    for (unsigned i = 0; i < jobs; ++i) {
      f.databases.push_back(cli::OpenDatabase(file, options));
      f.reads.push_back(std::make_unique<jet::ReadTransaction>(*f.databases.back()));
      if (!f.databases.back()->readsSameStateAs(db)) return {};
    }
  } catch (const jet::Error&) {
    return {};
  }
  return f;
}

unsigned JobsOption(const cli::CliOptions& options) {
  const auto given = options.values.find("jobs");
  if (given == options.values.end()) return std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
  unsigned jobs = 0;
  const std::string& text = given->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  // Each thread reads through a page cache of its own (8 MB): three keep the peak under 64 MB.
  if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > 3)
    throw cli::CliUsageError("--jobs takes a number from 1 to 3");
  return jobs;
}

void DumpTable(const jet::Database& db, const jet::TableDef& table, const Formatters& formatters,
               BlockWriter& out) {
  jet::AppendDumpTableLine(out.buffer(), table.name);
  jet::AppendDumpColumnsLine(out.buffer(), table);
  std::uint64_t rows = 0;
  std::vector<std::uint32_t> pages;
  if (!formatters.databases.empty()) pages = db.tablePages(table);
  if (pages.size() > kChunkPages) {
    std::vector<cli::RowReader> readers;
    for (const auto& d : formatters.databases) readers.push_back({d.get(), d->table(table.name)});
    rows = cli::FormatRowsInParallel(
        readers, pages, kChunkPages, [](std::string& text, std::span<const jet::Value> row) { jet::AppendDumpRow(text, row); },
        [&](std::string& text) {
          out.buffer() += text;
          out.maybeFlush();
        });
  } else {
    auto cursor = db.scan(table);
    while (cursor->next()) {
      jet::AppendDumpRow(out.buffer(), cursor->row());
      ++rows;
      out.maybeFlush();
    }
  }
  jet::AppendDumpRowsLine(out.buffer(), rows);
}

int RunDump(std::span<const std::string> args) {
  const cli::CliOptions options = cli::ParseOptions(args, {"jobs"});
  if (options.positional.empty()) throw cli::CliUsageError("FILE is missing");
  const unsigned jobs = JobsOption(options);
  const auto db = cli::OpenDatabase(options.positional[0], options);
  // Every table as of one committed state, whatever other programs write meanwhile.
  const jet::ReadTransaction read(*db);
  std::vector<std::shared_ptr<const jet::TableDef>> tables;
  if (options.positional.size() > 1) {
    for (std::size_t i = 1; i < options.positional.size(); ++i)
      tables.push_back(db->table(jet::FromUtf8(options.positional[i])));
  } else {
    for (const auto& e : db->catalog())
      if (e.kind == jet::ObjectKind::UserTable) tables.push_back(db->table(e.name));
  }
  const Formatters formatters = OpenFormatters(*db, options.positional[0], options, jobs);
  BlockWriter out;
  for (const auto& t : tables) {
    try {
      DumpTable(*db, *t, formatters, out);
    } catch (const jet::Error& e) {
      out.flush();
      jet::ThrowDamagedObject("table \"" + jet::ToUtf8(t->name) + "\"", e);
    }
  }
  out.flush();
  if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write the output");
  return 0;
}

}  // namespace

TABULON_CLI_COMMAND(dump, "dump", "dump FILE [--password PW] [--jobs N] [TABLE ...]", RunDump);
