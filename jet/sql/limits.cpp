#include "jet/sql/limits.h"

#include <string>

#include "jet/sql/sql_error.h"

namespace jet::sql {

void ThrowTooComplex(std::string_view what) {
  throw SqlError("Query is too complex. (" + std::string(what) + ")", text::ErrorKind::TooComplex);
}

std::size_t TextLength(double chars, std::string_view function) {
  if (!(chars <= static_cast<double>(kMaxMemoChars)))
    throw SqlError(text::ErrorKind::StringSpace, "Out of string space: " + std::string(function) + " would make a text of more than " +
                   std::to_string(kMaxMemoChars) + " characters, the most a Memo value holds");
  return chars > 0 ? static_cast<std::size_t>(chars) : 0;
}

void ThrowOutOfMemory() {
  throw SqlError("Out of memory: the statement needs more memory than the system gives it", text::ErrorKind::OutOfMemory);
}

}  // namespace jet::sql
