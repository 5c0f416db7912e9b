// tabulon-cli repair FILE OUT [--password PW]: what a damaged file still holds, written
// into OUT; prints what could not be saved. FILE is only read.
#include <iostream>

#include "cli/command.h"
#include "cli/options.h"
#include "text/cp1251.h"
#include "upkeep/repair.h"

namespace {

int RunRepair(std::span<const std::string> args) {
  const cli::CliOptions options = cli::ParseOptions(args);
  if (options.positional.size() != 2) throw cli::CliUsageError("repair needs FILE and OUT");
  const auto report = upkeep::Repair(options.positional[0], options.positional[1],
                                     options.password ? text::Utf8ToUtf16(*options.password) : std::u16string());
  for (const auto& lost : report.lost) std::cout << "lost: " << lost << "\n";
  for (const auto& note : report.notes) std::cout << "note: " << note << "\n";
  long long missing = 0;
  for (const auto& t : report.tables) {
    std::cout << "table " << t.table << ": " << t.saved << " rows saved";
    if (t.saved < t.expected) std::cout << ", " << t.expected - t.saved << " of " << t.expected << " lost";
    std::cout << "\n";
    missing += std::max(0LL, t.expected - t.saved);
  }
  std::cout << (report.lost.empty() && missing == 0 ? "OK" : "SAVED WITH LOSSES") << ": " << report.tables.size()
            << " tables, " << report.rows << " rows written\n";
  return 0;
}

}  // namespace

TABULON_CLI_COMMAND(repair, "repair", "repair FILE OUT [--password PW]   saves what a damaged file still holds",
                    RunRepair);
