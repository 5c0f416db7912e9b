#pragma once
// The creation-time work on the program's argument: a path to open at the first paint,
// or "CREATE=" followed by the path of a new database to create first. The argument is
// the file system's bytes as the shell gave them, never converted.
#include <filesystem>
#include <string>

#include "app/automation/class_registry.h"
#include "app/ui_services.h"

namespace app {

inline constexpr int kCreateWaitMilliseconds = 1500;

// The command is "CREATE=" in any letter case followed by at least one character.
bool IsCreateCommand(std::string_view argument);

// Sets PendingDatabasePath and shows the creation messages. The engine is found in
// `registry`; the wait after creation goes to `clock`.
void HandleCommandLine(const std::string& argument, MessageBoxes& messages, Clock& clock,
                       const automation::ClassRegistry& registry, QWidget* parent);

// The messages of the command line.
QString DatabaseExistsMessage(const std::filesystem::path& path);
QString CreationFailedMessage();
QString CreatedDatabaseMissingMessage();
QString DatabaseCreatedMessage();

}  // namespace app
