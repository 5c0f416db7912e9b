// tabulon-cli export-dbf FILE TABLE OUT.dbf [--password PW]
// tabulon-cli export-tsv FILE TABLE OUT [--password PW]
// The exports of the grid view, run on a table without the window.
#include <cstdio>
#include <iostream>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/windows_text.h"
#include "cli/workbench_common.h"
#include "data/ado_query.h"
#include "data/ado_table.h"
#include "data/connection.h"
#include "data/connection_string.h"
#include "export/dbf_export.h"
#include "export/tsv_export.h"
#include "text/cp1251.h"
#include "text/exception.h"

namespace {

// The save dialog answers with the path given on the command line; messages are errors.
class ConsoleExportView : public exports::ExportView {
 public:
  explicit ConsoleExportView(std::filesystem::path path) : path_(std::move(path)) {}
  bool ExecuteSaveDialog(const exports::SaveDialogSettings&, std::filesystem::path& chosen) override {
    chosen = path_;
    return true;
  }
  void ShowMessage(const text::AnsiString& message) override {
    throw text::Exception(text::Cp1251ToUtf8(message));
  }
  void SetGridVisible(bool) override {}

 private:
  std::filesystem::path path_;  // as the shell gave it
};

struct OpenTable {
  data::TADOConnection connection;
  data::TADOTable table;
};

void Open(OpenTable& t, const cli::CliOptions& options) {
  const text::AnsiString name = cli::WindowsText(options.positional[1], "TABLE");
  cli::OpenJetConnection(t.connection, options);
  t.table.SetConnection(&t.connection);
  t.table.SetTableName(name);
  t.table.Open();
}

cli::CliOptions ParseExportOptions(std::span<const std::string> args) {
  cli::CliOptions options = cli::ParseOptions(args);
  if (options.positional.size() != 3) throw cli::CliUsageError("FILE, TABLE and OUT are needed");
  return options;
}

int RunExportDbf(std::span<const std::string> args) {
  const cli::CliOptions options = ParseExportOptions(args);
  OpenTable source;
  Open(source, options);
  data::TADOConnection target;
  data::TADOQuery query;
  query.SetConnection(&target);
  ConsoleExportView view(std::filesystem::path(options.positional[2]));
  exports::ExportTableToDbf(view, source.table, target, query);
  return 0;
}

int RunExportTsv(std::span<const std::string> args) {
  const cli::CliOptions options = ParseExportOptions(args);
  OpenTable source;
  Open(source, options);
  ConsoleExportView view(std::filesystem::path(options.positional[2]));
  exports::ExportTableToTsv(view, source.table);
  return 0;
}

}  // namespace

TABULON_CLI_COMMAND(export_dbf, "export-dbf", "export-dbf FILE TABLE OUT.dbf [--password PW]",
                    RunExportDbf);
TABULON_CLI_COMMAND(export_tsv, "export-tsv", "export-tsv FILE TABLE OUT [--password PW]",
                    RunExportTsv);
