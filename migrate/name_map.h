#pragma once
// Names in the target for names from the Jet database. A name longer than the target
// allows is cut (on a UTF-8 character boundary) and given a number where the cut form
// is taken, so two Jet names never meet in one target name.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace migrate {

// Jet compares names without regard to letter case (Latin and Cyrillic).
bool SameJetName(std::u16string_view a, std::u16string_view b);

class NameMap {
 public:
  explicit NameMap(std::size_t limitBytes) : limit_(limitBytes) {}

  // The target name for `jetName` (made on the first call, the same one afterwards).
  const std::string& add(std::u16string_view jetName);
  // A target name for a name made here (not from the Jet file), unique in this map.
  std::string addMade(std::string_view wanted);
  // nullopt when `jetName` was never added (case-insensitive, as Jet compares names).
  std::optional<std::string> find(std::u16string_view jetName) const;
  // Jet names whose target names differ from their UTF-8 form.
  const std::map<std::string, std::string>& shortened() const { return shortened_; }

 private:
  std::string fit(std::string_view wanted);

  std::size_t limit_;
  std::map<std::u16string, std::string> byJetName_;  // key: Jet name folded to upper case
  std::set<std::string> taken_;                      // folded to lower case: targets fold unquoted names
  std::map<std::string, std::string> shortened_;
};

}  // namespace migrate
