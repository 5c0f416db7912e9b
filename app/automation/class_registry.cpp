#include "app/automation/class_registry.h"

#include "text/cp1251.h"

namespace automation {

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

ClassId ClassIdFromString(std::u16string_view text) {
  // Positions of the hyphens inside the braces of the 38-character form.
  constexpr std::u16string_view kShape = u"{00000000-0000-0000-0000-000000000000}";
  const auto bad = [&] {
    return AutomationError("Invalid class string: " + text::Utf16ToUtf8(text));
  };
  if (text.size() != kShape.size()) throw bad();
  ClassId id;
  int nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] != u'0') {
      if (text[i] != kShape[i]) throw bad();
      continue;
    }
    const int digit = HexDigit(text[i]);
    if (digit < 0) throw bad();
    auto& byte = id.bytes[nibble / 2];
    byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? digit << 4 : byte | digit);
    ++nibble;
  }
  return id;
}

void ClassRegistry::Register(const ClassId& id, std::u16string progId, Factory factory) {
  progIds_[id] = progId;
  factories_[std::move(progId)] = std::move(factory);
}

std::u16string ClassRegistry::ProgIdFromClassId(const ClassId& id) const {
  const auto it = progIds_.find(id);
  if (it == progIds_.end()) throw AutomationError("Class not registered");
  return it->second;
}

std::shared_ptr<DispatchObject> ClassRegistry::CreateObject(std::u16string_view progId) const {
  const auto it = factories_.find(progId);
  if (it == factories_.end())
    throw AutomationError("Invalid class string: " + text::Utf16ToUtf8(progId));
  auto object = it->second();
  if (!object) throw AutomationError("Cannot create " + text::Utf16ToUtf8(progId));
  return object;
}

}  // namespace automation
