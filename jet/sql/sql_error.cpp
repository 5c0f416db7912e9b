#include "jet/sql/sql_error.h"

#include <algorithm>

#include "text/cp1251.h"

namespace jet::sql {

std::string Utf8(std::u16string_view text) { return text::Utf16ToUtf8(text); }

void ThrowSyntaxError(std::u16string_view sql, std::size_t offset, std::string_view what) {
  offset = std::min(offset, sql.size());
  std::string message = "Syntax error at position " + std::to_string(offset + 1);
  std::u16string_view near = sql.substr(offset, 24);
  if (near.empty()) {
    message += " (end of statement)";
  } else {
    message += " near '" + Utf8(near) + (offset + near.size() < sql.size() ? "...'" : "'");
  }
  message += ": ";
  message += what;
  throw SqlError(message, text::ErrorKind::SqlSyntax, Utf8(near));
}

}  // namespace jet::sql
