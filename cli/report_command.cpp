// tabulon-cli report FILE [--password PW]: the database structure report, in UTF-8.
// A failed catalog operation cannot be asked about here: it ends the command with the
// failure's detail text (the Yes answer of the window's box).
#include "cli/command.h"
#include "cli/workbench_common.h"
#include "reports/catalog_check.h"
#include "reports/connection_catalog.h"

namespace {

struct AnswerYes : reports::FailureBox {
  reports::FailureAnswer Ask(const text::AnsiString&, const text::AnsiString&) override {
    return reports::FailureAnswer::Yes;
  }
};

int RunReport(std::span<const std::string> args) {
  const cli::CliOptions options = cli::ParseOptions(args);
  if (options.positional.size() != 1) throw cli::CliUsageError("expected FILE");
  data::TADOConnection connection;
  cli::OpenJetConnection(connection, options);

  const reports::CatalogSource source = reports::ConnectionCatalog(connection);
  AnswerYes box;
  std::unique_ptr<data::adox::Catalog> catalog;
  reports::CheckCatalogResult(box, source.create(catalog), "Create(intfObj)");
  source.bind(*catalog);
  cli::WritePaneText(reports::StructureReport(*catalog, box));
  return 0;
}

}  // namespace

TABULON_CLI_COMMAND(report, "report", "report FILE [--password PW]", RunReport);
