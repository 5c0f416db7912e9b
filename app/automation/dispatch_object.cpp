#include "app/automation/dispatch_object.h"

#include "text/cp1251.h"

namespace automation {

Variant CallMethod(DispatchObject& object, std::u16string_view method,
                   std::span<const Variant> arguments, LocaleId locale) {
  const auto id = object.IdOfName(method);
  if (!id) throw AutomationError("Unknown name: " + text::Utf16ToUtf8(method));
  return object.Invoke(*id, arguments, locale);
}

}  // namespace automation
