// tabulon-cli info FILE TABLE [--password PW]: the table report, in UTF-8.
#include "cli/command.h"
#include "cli/windows_text.h"
#include "cli/workbench_common.h"
#include "data/ado_table.h"
#include "reports/ado_table_dataset.h"

namespace {

// Memo3 as a text held in memory.
struct MemoView : reports::InfoView {
  text::AnsiString memo;
  void SetPanelVisible(reports::Panel, bool) override {}
  text::AnsiString Memo3Text() const override { return memo; }
  void SetMemo3Text(const text::AnsiString& t) override { memo = t; }
  void ClearMemo3() override { memo.clear(); }
  void AddMemo3Line(const text::AnsiString& line) override { memo += line + "\r\n"; }
  void SetSpeedButton6Enabled(bool) override {}
};

int RunInfo(std::span<const std::string> args) {
  const cli::CliOptions options = cli::ParseOptions(args);
  if (options.positional.size() != 2) throw cli::CliUsageError("expected FILE and TABLE");
  const text::AnsiString table = cli::WindowsText(options.positional[1], "TABLE");
  data::TADOConnection connection;
  cli::OpenJetConnection(connection, options);
  data::TADOTable adoTable;
  adoTable.SetConnection(&connection);

  MemoView view;
  const std::vector<text::AnsiString> items = {table};
  reports::ShowTableInfo(view, connection, {items, 0}, adoTable);
  if (view.memo.empty()) throw cli::CliUsageError("TABLE is blank");
  cli::WritePaneText(view.memo);
  return 0;
}

}  // namespace

TABULON_CLI_COMMAND(info, "info", "info FILE TABLE [--password PW]", RunInfo);
