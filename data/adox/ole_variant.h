#pragma once
// A property value as the catalog gives it: empty, null, Boolean, integer, text, or a
// kind the report has no text form for.
#include <cstdint>
#include <string>

namespace data::adox {

struct OleVariant {
  enum class Kind { Empty, Null, Boolean, Integer, Text, Other };
  Kind kind = Kind::Empty;
  bool boolean = false;
  std::int64_t integer = 0;
  std::u16string text;

  static OleVariant Empty() { return {}; }
  static OleVariant Null() { OleVariant v; v.kind = Kind::Null; return v; }
  static OleVariant Bool(bool b) { OleVariant v; v.kind = Kind::Boolean; v.boolean = b; return v; }
  static OleVariant Int(std::int64_t i) { OleVariant v; v.kind = Kind::Integer; v.integer = i; return v; }
  static OleVariant Text(std::u16string t) { OleVariant v; v.kind = Kind::Text; v.text = std::move(t); return v; }
};

}  // namespace data::adox
