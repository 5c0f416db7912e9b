#pragma once
// One record as a line of the tab-separated export: each field's Windows-1251 text
// (data::AppendValueAnsi) trimmed of codes 0 to 32 at both ends, a tab between fields,
// CR LF at the end. The window's export and tabulon-cli's parallel one both write this.
#include <span>
#include <string>

#include "jet/value.h"

namespace exports {

// Appends the line of a row whose fields are the values at `columns` of `row`.
void AppendTsvLine(std::string& out, std::span<const jet::Value> row, std::span<const int> columns);

}  // namespace exports
