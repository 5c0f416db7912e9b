#pragma once
// Dates as the data layer writes them, turned into the 8 digits YYYYMMDD of a dBASE
// date field: "dd.mm.yyyy" (day and month may have one digit) or "yyyy-mm-dd", either
// optionally followed by a time "hh:nn[:ss]" that the field cannot hold and drops.
#include <optional>
#include <string>
#include <string_view>

namespace dbase {

// The YYYYMMDD text, or nullopt when the text is not a valid date of years 1 to 9999.
std::optional<std::string> DateDigits(std::string_view text);

}  // namespace dbase
