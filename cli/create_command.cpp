// tabulon-cli create FILE: writes a new, empty database (Access 2016 for .accdb, else Jet 4).
#include <filesystem>

#include "cli/command.h"
#include "cli/options.h"
#include "jet/database.h"

namespace {

int RunCreate(std::span<const std::string> args) {
  if (args.size() != 1) throw cli::CliUsageError("create needs exactly one FILE");
  jet::Database::Create(std::filesystem::path(args[0]), u";LANGID=0x0409;CP=1252;COUNTRY=0");
  return 0;
}

}  // namespace

TABULON_CLI_COMMAND(create, "create", "create FILE   writes a new, empty database (FILE.accdb: Access 2016, else Jet 4)", RunCreate);
