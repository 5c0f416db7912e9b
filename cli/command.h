#pragma once
// tabulon-cli commands. Each command is a separate cli/*.cpp file that registers itself:
//
//   static int RunHello(std::span<const std::string> args) { ...; return 0; }
//   TABULON_CLI_COMMAND(hello, "hello", "hello NAME   greets NAME", RunHello);
//
// `args` are the words after the command name. Return the exit status; throw
// CliUsageError (cli/options.h) for bad arguments (status 2, usage printed) and any
// std::exception for failures (message on standard error, status 1).
#include <span>
#include <string>
#include <vector>

struct CliCommand {
  const char* name;
  const char* usage;  // one line: "dump FILE [--password PW] [TABLE ...]"
  int (*run)(std::span<const std::string> args);
};

namespace cli {

void RegisterCommand(const CliCommand& command);
// Every registered command, sorted by name.
std::vector<CliCommand> Commands();
const CliCommand* FindCommand(std::string_view name);

struct CommandRegistrar {
  explicit CommandRegistrar(const CliCommand& command) { RegisterCommand(command); }
};

}  // namespace cli

#define TABULON_CLI_COMMAND(id, name, usage, run) \
  static const ::cli::CommandRegistrar tabulon_cli_command_##id{CliCommand{name, usage, run}}
