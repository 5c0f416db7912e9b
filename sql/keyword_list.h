#pragma once
// The SQL keywords the editor colours: 199 upper-case words, in the order of the
// literal they are made from.
#include <string_view>
#include <vector>

#include "text/ansi_string.h"

namespace sql {

// The literal, split at commas; characters of code 1 to 32 around an item are dropped.
extern const std::string_view kSqlKeywordLiteral;

// Splits a comma-separated literal into its items (the rule above).
std::vector<text::AnsiString> SplitKeywordLiteral(std::string_view literal);

const std::vector<text::AnsiString>& SqlKeywordList();

}  // namespace sql
