#include "migrate/name_map.h"

#include <cctype>

#include "text/cp1251.h"

namespace migrate {
namespace {

std::u16string FoldJetName(std::u16string_view name) {
  std::u16string folded(name);
  for (auto& c : folded) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    else if (c >= u'а' && c <= u'я') c = char16_t(c - u'а' + u'А');
  }
  return folded;
}

std::string FoldTargetName(std::string_view name) {
  std::string folded(name);
  for (auto& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// The longest prefix of `text` within `bytes` that does not split a UTF-8 character.
std::string_view CutUtf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

bool SameJetName(std::u16string_view a, std::u16string_view b) { return FoldJetName(a) == FoldJetName(b); }

std::string NameMap::fit(std::string_view wanted) {
  std::string name(limit_ ? CutUtf8(wanted, limit_) : wanted);
  for (int n = 2; taken_.count(FoldTargetName(name)); ++n) {
    const std::string suffix = "_" + std::to_string(n);
    name = std::string(limit_ ? CutUtf8(wanted, limit_ - suffix.size()) : wanted) + suffix;
  }
  taken_.insert(FoldTargetName(name));
  return name;
}

const std::string& NameMap::add(std::u16string_view jetName) {
  const std::u16string key = FoldJetName(jetName);
  if (auto it = byJetName_.find(key); it != byJetName_.end()) return it->second;
  const std::string wanted = text::Utf16ToUtf8(jetName);
  std::string name = fit(wanted);
  if (name != wanted) shortened_[wanted] = name;
  return byJetName_.emplace(key, std::move(name)).first->second;
}

std::string NameMap::addMade(std::string_view wanted) { return fit(wanted); }

std::optional<std::string> NameMap::find(std::u16string_view jetName) const {
  if (auto it = byJetName_.find(FoldJetName(jetName)); it != byJetName_.end()) return it->second;
  return std::nullopt;
}

}  // namespace migrate
