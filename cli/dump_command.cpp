// tabulon-cli dump FILE [--password PW] [TABLE ...]: the rows of every user table (or of
// the named tables) in the stable dump form of jet/dump_format.h.
#include <cstdio>

#include "cli/command.h"
#include "cli/options.h"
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

void DumpTable(const jet::Database& db, const jet::TableDef& table, BlockWriter& out) {
  jet::AppendDumpTableLine(out.buffer(), table.name);
  jet::AppendDumpColumnsLine(out.buffer(), table);
  std::uint64_t rows = 0;
  auto cursor = db.scan(table);
  while (cursor->next()) {
    jet::AppendDumpRow(out.buffer(), cursor->row());
    ++rows;
    out.maybeFlush();
  }
  jet::AppendDumpRowsLine(out.buffer(), rows);
}

int RunDump(std::span<const std::string> args) {
  const cli::CliOptions options = cli::ParseOptions(args);
  if (options.positional.empty()) throw cli::CliUsageError("FILE is missing");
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
  BlockWriter out;
  for (const auto& t : tables) {
    try {
      DumpTable(*db, *t, out);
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

TABULON_CLI_COMMAND(dump, "dump", "dump FILE [--password PW] [TABLE ...]", RunDump);
