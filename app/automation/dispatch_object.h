#pragma once
// An object called late-bound: members are found by name, then invoked by their id with
// a list of variant arguments, under a locale identifier.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/automation/variant.h"

namespace automation {

using DispId = std::int32_t;
using LocaleId = std::uint32_t;
inline constexpr LocaleId kSystemDefaultLocale = 0x800;

class DispatchObject {
 public:
  virtual ~DispatchObject() = default;
  // The id of a member by name (compared without regard to case), nullopt when unknown.
  virtual std::optional<DispId> IdOfName(std::u16string_view name) const = 0;
  // Runs a method; throws when the call fails.
  virtual Variant Invoke(DispId id, std::span<const Variant> arguments, LocaleId locale) = 0;
};

// Looks the method up by name and invokes it; AutomationError for an unknown name.
Variant CallMethod(DispatchObject& object, std::u16string_view method,
                   std::span<const Variant> arguments, LocaleId locale = kSystemDefaultLocale);

}  // namespace automation
