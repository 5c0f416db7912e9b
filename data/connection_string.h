#pragma once
// Connection strings by the OLE DB rules: "name=value" pairs separated by ';', names
// case-insensitive, surrounding blanks dropped, a value may be quoted with '"' or '\''
// (the quote doubled inside), "==" in a name stands for '='. A quoted value cannot
// add or change another property, whatever it holds.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "text/ansi_string.h"

namespace data {

inline constexpr std::string_view kJetProvider = "Microsoft.Jet.OLEDB.4.0";
inline constexpr std::string_view kAceProvider = "Microsoft.ACE.OLEDB.12.0";

// The provider a connection string names for a database file: the ACE provider for an
// Access 2007-2019 file (".accdb", any letter case), the Jet provider otherwise.
std::string_view ProviderForFile(std::string_view path);

class ConnectionString {
 public:
  // Throws EDatabaseError for malformed text (unterminated quote).
  static ConnectionString Parse(std::string_view text);
  // Value of a property (name compared without regard to case), nullopt when absent.
  std::optional<text::AnsiString> Get(std::string_view name) const;
  // Quotes a value when it holds ';', '=', quotes or outer blanks.
  static text::AnsiString QuoteValue(std::string_view value);

 private:
  std::map<text::AnsiString, text::AnsiString> values_;  // key: upper-cased name
};

}  // namespace data
