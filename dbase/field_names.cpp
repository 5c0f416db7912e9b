#include "dbase/field_names.h"

#include <algorithm>

#include "dbase/error.h"
#include "dbase/field.h"
#include "text/letter_case.h"

namespace dbase {
namespace {

bool Taken(const std::vector<std::string>& names, const std::string& candidate) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return text::SameText(n, candidate); });
}

}  // namespace

std::vector<std::string> FieldNames(const std::vector<std::string>& columnNames) {
  std::vector<std::string> names;
  names.reserve(columnNames.size());
  for (const std::string& column : columnNames) {
    if (column.empty()) throw Error("a column has an empty name", text::ErrorKind::InvalidName);
    std::string base = column.substr(0, kMaxFieldNameLength);
    for (char& c : base)
      if (static_cast<unsigned char>(c) <= 32) c = '_';
    std::string candidate = base;
    for (int suffix = 1; Taken(names, candidate); ++suffix) {
      const std::string digits = std::to_string(suffix);
      candidate = base.substr(0, kMaxFieldNameLength - digits.size()) + digits;
    }
    names.push_back(std::move(candidate));
  }
  return names;
}

}  // namespace dbase
