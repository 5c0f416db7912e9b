#pragma once
// The database engine reached late-bound from the command line: class
// "{00000100-0000-0010-8000-00AA006D2EA4}", method "CreateDatabase(name, locale, options)",
// which writes a new, empty database through the storage engine.
#include <filesystem>
#include <functional>
#include <string_view>

#include "app/automation/class_registry.h"

namespace automation {

inline constexpr std::u16string_view kDaoEngineClassId = u"{00000100-0000-0010-8000-00AA006D2EA4}";
inline constexpr std::u16string_view kDaoEngineProgId = u"DAO.DBEngine.36";

// Writes a new database file with the given locale text; throws when it cannot.
using DatabaseCreator =
    std::function<void(const std::filesystem::path& file, std::u16string_view locale)>;

// The engine object: CreateDatabase(text name, text locale, int options) returns a
// database object; a failure of the creator propagates.
std::shared_ptr<DispatchObject> MakeDaoEngine(DatabaseCreator create);

// Registers the engine class with its creator (the storage engine's when none is given).
void RegisterDaoEngine(ClassRegistry& registry, DatabaseCreator create = {});

// The registry of this process: the engine class bound to the storage engine.
const ClassRegistry& SystemRegistry();

}  // namespace automation
