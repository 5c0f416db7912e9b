#include "app/automation/dao_engine.h"

#include "jet/database.h"
#include "text/cp1251.h"

namespace automation {

namespace {

// What CreateDatabase hands back; the caller releases it without use.
class DaoDatabase final : public DispatchObject {
 public:
  std::optional<DispId> IdOfName(std::u16string_view) const override { return std::nullopt; }
  Variant Invoke(DispId, std::span<const Variant>, LocaleId) override {
    throw AutomationError("Member not found");
  }
};

class DaoEngine final : public DispatchObject {
 public:
  explicit DaoEngine(DatabaseCreator create) : create_(std::move(create)) {}

  std::optional<DispId> IdOfName(std::u16string_view name) const override {
    if (name.size() == kCreateDatabase.size() && SameAscii(name, kCreateDatabase))
      return kCreateDatabaseId;
    return std::nullopt;
  }

  Variant Invoke(DispId id, std::span<const Variant> arguments, LocaleId) override {
    if (id != kCreateDatabaseId) throw AutomationError("Member not found");
    if (arguments.size() < 2 || arguments.size() > 3) throw AutomationError("Invalid number of parameters");
    const auto* name = std::get_if<std::u16string>(&arguments[0]);
    const auto* locale = std::get_if<std::u16string>(&arguments[1]);
    if (!name || !locale) throw AutomationError("Type mismatch");
    if (arguments.size() == 3 && !std::holds_alternative<std::int32_t>(arguments[2]))
      throw AutomationError("Type mismatch");
    create_(std::filesystem::path(text::Utf16ToUtf8(*name)), *locale);
    return std::make_shared<DaoDatabase>();
  }

 private:
  static constexpr std::string_view kCreateDatabase = "createdatabase";
  static constexpr DispId kCreateDatabaseId = 1;

  static bool SameAscii(std::u16string_view a, std::string_view lower) {
    for (size_t i = 0; i < a.size(); ++i) {
      char16_t c = a[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != static_cast<char16_t>(lower[i])) return false;
    }
    return true;
  }

  DatabaseCreator create_;
};

}  // namespace

std::shared_ptr<DispatchObject> MakeDaoEngine(DatabaseCreator create) {
  return std::make_shared<DaoEngine>(std::move(create));
}

void RegisterDaoEngine(ClassRegistry& registry, DatabaseCreator create) {
  if (!create)
    create = [](const std::filesystem::path& file, std::u16string_view locale) {
      jet::Database::Create(file, locale);
    };
  registry.Register(ClassIdFromString(kDaoEngineClassId), std::u16string(kDaoEngineProgId),
                    [create] { return MakeDaoEngine(create); });
}

const ClassRegistry& SystemRegistry() {
  static const ClassRegistry registry = [] {
    ClassRegistry r;
    RegisterDaoEngine(r);
    return r;
  }();
  return registry;
}

}  // namespace automation
