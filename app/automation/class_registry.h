#pragma once
// Which automation classes can be created: a class identifier maps to a ProgID, and a
// ProgID to the factory that makes the object.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/automation/dispatch_object.h"

namespace automation {

struct ClassId {
  std::array<std::uint8_t, 16> bytes{};  // in text order
  friend auto operator<=>(const ClassId&, const ClassId&) = default;
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in any case);
// AutomationError for any other text.
ClassId ClassIdFromString(std::u16string_view text);

class ClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<DispatchObject>()>;

  void Register(const ClassId& id, std::u16string progId, Factory factory);
  // AutomationError when the class is not registered.
  std::u16string ProgIdFromClassId(const ClassId& id) const;
  // A new object of the class; AutomationError when the ProgID is unknown.
  std::shared_ptr<DispatchObject> CreateObject(std::u16string_view progId) const;

 private:
  std::map<ClassId, std::u16string> progIds_;
  std::map<std::u16string, Factory, std::less<>> factories_;
};

}  // namespace automation
