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
