#include "migrate/copy_text.h"

#include "migrate/value_text.h"
#include "text/cp1251.h"

namespace migrate {
namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
}

void AppendBytea(std::string& out, const jet::Bytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\\\x";  // bytea's hex form, its backslash escaped for COPY
  for (std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

}  // namespace

void AppendCopyField(std::string& out, const jet::Value& value) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) out += "\\N";
        else if constexpr (std::is_same_v<T, bool>) out += x ? 't' : 'f';
        else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> ||
                           std::is_same_v<T, std::int32_t>)
          out += std::to_string(x);
        else if constexpr (std::is_same_v<T, jet::Currency>) out += jet::FormatCurrency(x);
        else if constexpr (std::is_same_v<T, jet::Numeric>) out += jet::FormatNumeric(x);
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) out += FloatText(x);
        else if constexpr (std::is_same_v<T, jet::DateTime>) jet::AppendIsoDateTime(out, x);
        else if constexpr (std::is_same_v<T, std::u16string>) AppendEscaped(out, text::Utf16ToUtf8(x));
        else if constexpr (std::is_same_v<T, jet::Bytes>) AppendBytea(out, x);
        else if constexpr (std::is_same_v<T, jet::Guid>) out += UuidText(x);
      },
      value);
}

}  // namespace migrate
