// tabulon-cli: the storage engine and the other layers for scripts and benchmarks.
// Commands register themselves (cli/command.h); this file only dispatches.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"

namespace {

void PrintUsage(std::FILE* to) {
  std::fputs("usage: tabulon-cli COMMAND [ARGS]\ncommands:\n", to);
  for (const auto& c : cli::Commands()) std::fprintf(to, "  tabulon-cli %s\n", c.usage);
  std::fputs("--password - reads the password from standard input; without --password,\n"
             "$TABULON_PASSWORD is used when set (neither shows in the process list).\n"
             "A password on the command line is blanked from the process list as the\n"
             "program starts (other users may see it until then).\n", to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return 0;
  }
  const CliCommand* command = cli::FindCommand(name);
  if (!command) {
    std::fprintf(stderr, "tabulon-cli: unknown command \"%s\"\n", name.c_str());
    PrintUsage(stderr);
    return 2;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  cli::HidePasswordArguments(argc, argv, 2);
  try {
    return command->run(args);
  } catch (const cli::CliUsageError& e) {
    std::fprintf(stderr, "tabulon-cli %s: %s\nusage: tabulon-cli %s\n", command->name, e.what(), command->usage);
    return 2;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "tabulon-cli %s: %s\n", command->name, e.what());
    return 1;
  }
}
