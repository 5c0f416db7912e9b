#pragma once
// Failures of the SQL engine: the statement cannot be parsed, names an unknown object,
// mixes incompatible types or asks for something the engine does not run.
#include <cstddef>
#include <string>
#include <string_view>

#include "jet/error.h"

namespace jet::sql {

class SqlError : public jet::Error {
 public:
  explicit SqlError(const std::string& message, text::ErrorKind kind = text::ErrorKind::SqlStatement,
                    std::string subject = {})
      : jet::Error(kind, message, std::move(subject)) {}
};

// "Syntax error at position 12 near 'FORM t': <what>": position counts characters from 1.
[[noreturn]] void ThrowSyntaxError(std::u16string_view sql, std::size_t offset, std::string_view what);

// UTF-8 form of a name or text for messages.
std::string Utf8(std::u16string_view text);

}  // namespace jet::sql
