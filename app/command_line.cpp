#include "app/command_line.h"

#include <array>

#include "app/automation/dao_engine.h"
#include "app/file_names.h"
#include "app/pending_path.h"
#include "text/letter_case.h"
#include "text/trim.h"

namespace app {

namespace {

constexpr std::string_view kCreatePrefix = "CREATE=";
constexpr std::u16string_view kCreateLocale = u";LANGID=0x0409;CP=1252;COUNTRY=0";

// Creates T through the engine found by class identifier; throws on any failure.
void CreateThroughEngine(const std::filesystem::path& target, const automation::ClassRegistry& registry) {
  const auto classId = automation::ClassIdFromString(automation::kDaoEngineClassId);
  auto engine = registry.CreateObject(registry.ProgIdFromClassId(classId));
  const std::array<automation::Variant, 3> arguments{
      FromFsPath(target).toStdU16String(), std::u16string(kCreateLocale), std::int32_t{0}};
  automation::CallMethod(*engine, u"CreateDatabase", arguments);  // database released at once
}

}  // namespace

bool IsCreateCommand(std::string_view argument) {
  return argument.size() > kCreatePrefix.size() &&
         text::UpperCase(argument.substr(0, kCreatePrefix.size())) == kCreatePrefix;
}

QString DatabaseExistsMessage(const std::filesystem::path& path) {
  return QStringLiteral("Не могу создать MDB файл базы данных...\nФайл ") + FromFsPath(path) +
         QStringLiteral(" уже существует!");
}

QString CreationFailedMessage() {
  return QStringLiteral(
      "Не могу создать MDB файл базы данных...\n"
      "Возможно у вас отсутствует или устарел Microsoft Data Access Components (mdac_typ)\n"
      "или если у вас windows 95, то необходим  Distributed COM support (dcom95).\n"
      "Попробуйте переустановить компоненты и перезапустить программу!");
}

QString CreatedDatabaseMissingMessage() {
  return QStringLiteral("Не могу найти MDB файл базы данных... Выхожу.");
}

QString DatabaseCreatedMessage() { return QStringLiteral("Новая база успешно создана"); }

void HandleCommandLine(const std::string& argument, MessageBoxes& messages, Clock& clock,
                       const automation::ClassRegistry& registry, QWidget* parent) {
  if (FileExists(argument)) PendingDatabasePath = argument;
  if (!IsCreateCommand(argument)) return;

  const std::filesystem::path path = argument.substr(kCreatePrefix.size());
  if (FileExists(path)) {
    messages.ShowMessage(parent, DatabaseExistsMessage(path));
    return;
  }
  const std::filesystem::path target = text::Trim(path.native());
  bool created = false;
  try {
    CreateThroughEngine(target, registry);
    clock.Sleep(kCreateWaitMilliseconds);
    created = FileExists(target);
  } catch (...) {
    // Whatever failed (no engine, a refused path, a full disk), the user gets one answer.
    messages.ShowMessage(parent, CreationFailedMessage());
    return;
  }
  if (created) {
    PendingDatabasePath = target;
    messages.ShowMessage(parent, DatabaseCreatedMessage());
  } else {
    messages.ShowMessage(parent, CreatedDatabaseMissingMessage());
  }
}

}  // namespace app
