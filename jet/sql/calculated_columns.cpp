#include "jet/sql/calculated_columns.h"

#include <memory>

#include "jet/sql/engine.h"
#include "jet/text_codec.h"
#include "text/numbers.h"

namespace jet::sql {

namespace {

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string Quoted(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    out.push_back(c);
    if (c == u'"') out.push_back(u'"');
  }
  return out + u"\"";
}

// A value as a Jet SQL literal of its type.
std::u16string Literal(const Value& v) {
  return std::visit([](auto&& x) -> std::u16string {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, std::monostate>) return u"Null";
    else if constexpr (std::is_same_v<T, bool>) return x ? u"True" : u"False";
    else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t>)
      return Ascii(std::to_string(x));
    else if constexpr (std::is_same_v<T, float>) return u"CSng(" + Ascii(text::ShortestFloat(x)) + u")";
    else if constexpr (std::is_same_v<T, double>) return Ascii(text::ShortestDouble(x));
    else if constexpr (std::is_same_v<T, Currency>) return u"CCur(" + Ascii(FormatCurrency(x)) + u")";
    else if constexpr (std::is_same_v<T, Numeric>) return u"CDec(" + Ascii(FormatNumeric(x)) + u")";
    else if constexpr (std::is_same_v<T, DateTime>) return u"CDate(" + Ascii(text::ShortestDouble(x.days)) + u")";
    else if constexpr (std::is_same_v<T, std::u16string>) return Quoted(x);
    else if constexpr (std::is_same_v<T, Guid>) return Quoted(Ascii(FormatGuid(x)));
    else return u"Null";  // bytes: no literal
  }, v);
}

}  // namespace

std::u16string WithRowValues(std::u16string_view expression, const TableDef& table, const std::vector<Value>& row) {
  std::u16string out;
  bool inText = false;
  for (std::size_t i = 0; i < expression.size(); ++i) {
    const char16_t c = expression[i];
    if (c == u'"') inText = !inText;
    if (inText || c != u'[') {
      out.push_back(c);
      continue;
    }
    const std::size_t close = expression.find(u']', i);
    if (close == std::u16string_view::npos) {
      out.append(expression.substr(i));
      break;
    }
    const std::u16string_view name = expression.substr(i + 1, close - i - 1);
    const int k = table.columnIndex(name);
    if (k >= 0 && std::size_t(k) < row.size()) out += u"(" + Literal(row[std::size_t(k)]) + u")";
    else out.append(expression.substr(i, close - i + 1));
    i = close;
  }
  return out;
}

void EvaluateCalculatedColumns(Database& database) {
  if (database.hasExpressionEvaluator()) return;
  auto engine = std::make_shared<std::unique_ptr<Engine>>();
  database.setExpressionEvaluator([&database, engine](std::u16string_view expression, const TableDef& table,
                                                      const std::vector<Value>& row) -> Value {
    if (!*engine) *engine = std::make_unique<Engine>(database);
    auto result = (*engine)->query(u"SELECT (" + WithRowValues(expression, table, row) + u")");
    if (!result->next()) return std::monostate{};
    return result->row().at(0);
  });
}

}  // namespace jet::sql
