#pragma once
// One value as a field of PostgreSQL's COPY text format (tab-separated, \N for null,
// backslash escapes), appended to `out`.
#include <string>

#include "jet/value.h"

namespace migrate {

void AppendCopyField(std::string& out, const jet::Value& value);

}  // namespace migrate
