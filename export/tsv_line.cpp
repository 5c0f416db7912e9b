#include "export/tsv_line.h"

#include "data/field.h"
#include "text/trim.h"

namespace exports {

namespace {

// Appends a field's trimmed text to its line.
void AppendTsvValue(std::string& line, const jet::Value& value) {
  const std::size_t at = line.size();
  data::AppendValueAnsi(line, value);
  // Only a text can begin or end with a blank or a control code: the others skip the trim.
  if (line.size() > at && (static_cast<unsigned char>(line[at]) <= ' ' || static_cast<unsigned char>(line.back()) <= ' '))
    text::TrimTail(line, at);
}

}  // namespace

void AppendTsvLine(std::string& out, std::span<const jet::Value> row, std::span<const int> columns) {
  bool first = true;
  for (const int column : columns) {
    if (!first) out += '\t';
    first = false;
    const auto at = static_cast<std::size_t>(column);
    if (at < row.size()) AppendTsvValue(out, row[at]);  // a value the row lacks is null
  }
  out += "\r\n";
}

}  // namespace exports
