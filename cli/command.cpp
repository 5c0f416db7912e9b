#include "cli/command.h"

#include <algorithm>
#include <string_view>

namespace cli {

namespace {
// Function-local so registration from other files' static objects is safe.
std::vector<CliCommand>& Registry() {
  static std::vector<CliCommand> commands;
  return commands;
}
}  // namespace

void RegisterCommand(const CliCommand& command) { Registry().push_back(command); }

std::vector<CliCommand> Commands() {
  std::vector<CliCommand> all = Registry();
  std::sort(all.begin(), all.end(),
            [](const CliCommand& a, const CliCommand& b) { return std::string_view(a.name) < b.name; });
  return all;
}

const CliCommand* FindCommand(std::string_view name) {
  for (const auto& c : Registry())
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace cli
