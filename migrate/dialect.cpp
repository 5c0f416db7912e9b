#include "migrate/dialect.h"

#include <variant>

#include "jet/sql/parser.h"
#include "jet/sql/sql_error.h"
#include "jet/sql/tokenizer.h"
#include "text/cp1251.h"
#include "text/numbers.h"

namespace migrate {
namespace {

// `text` between two `quote` characters, each inner one doubled.
std::string Quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(quote, from);
    out.append(text.substr(from, at == std::string_view::npos ? at : at + 1 - from));
    if (at == std::string_view::npos) break;
    out += quote;
    from = at + 1;
  }
  return out + quote;
}

bool IsExactDecimal(jet::ColumnType type) {
  return type == jet::ColumnType::Currency || type == jet::ColumnType::Numeric;
}

bool IsNumber(jet::ColumnType type) {
  switch (type) {
    case jet::ColumnType::Byte: case jet::ColumnType::Integer: case jet::ColumnType::Long:
    case jet::ColumnType::Currency: case jet::ColumnType::Single: case jet::ColumnType::Double:
    case jet::ColumnType::Numeric:
      return true;
    default:
      return false;
  }
}

// A literal of the default's expression as the column's type wants it.
std::optional<std::string> LiteralSql(const jet::Value& value, bool negate, const jet::ColumnDef& column,
                                      Dialect dialect) {
  const std::string sign = negate ? "-" : "";
  if (const auto* b = std::get_if<bool>(&value)) {
    if (negate) return std::nullopt;
    if (column.type == jet::ColumnType::Boolean) return BooleanSql(*b, dialect);
    if (IsNumber(column.type)) return *b ? "-1" : "0";  // Jet's True is -1
    return std::nullopt;
  }
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    if (column.type == jet::ColumnType::Boolean) return BooleanSql(*i != 0, dialect);
    std::string digits = sign + std::to_string(*i);
    if (IsExactDecimal(column.type) && dialect == Dialect::Sqlite) return QuoteText(digits);
    if (IsNumber(column.type)) return digits;
    if (column.type == jet::ColumnType::Text || column.type == jet::ColumnType::Memo) return QuoteText(digits);
    return std::nullopt;
  }
  if (const auto* d = std::get_if<double>(&value)) {
    std::string digits = sign + text::ShortestDouble(*d);
    if (IsExactDecimal(column.type) && dialect == Dialect::Sqlite) return QuoteText(digits);
    if (IsNumber(column.type)) return digits;
    if (column.type == jet::ColumnType::Text || column.type == jet::ColumnType::Memo) return QuoteText(digits);
    return std::nullopt;
  }
  if (negate) return std::nullopt;
  if (const auto* s = std::get_if<std::u16string>(&value)) {
    if (column.type == jet::ColumnType::Text || column.type == jet::ColumnType::Memo)
      return QuoteText(text::Utf16ToUtf8(*s));
    return std::nullopt;
  }
  if (const auto* t = std::get_if<jet::DateTime>(&value)) {
    if (column.type == jet::ColumnType::DateTime) return DateTimeSql(*t, dialect);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> CallSql(const jet::sql::Expr& call, const jet::ColumnDef& column, Dialect dialect) {
  if (!call.args.empty() || column.type != jet::ColumnType::DateTime) return std::nullopt;
  if (jet::sql::EqualsIgnoreCase(call.op, "Now"))
    return dialect == Dialect::Postgres ? "LOCALTIMESTAMP(0)" : "(datetime('now','localtime'))";
  if (jet::sql::EqualsIgnoreCase(call.op, "Date"))
    return dialect == Dialect::Postgres ? "CURRENT_DATE" : "(datetime('now','localtime','start of day'))";
  return std::nullopt;
}

}  // namespace

std::string QuoteName(std::string_view name) { return Quoted(name, '"'); }
std::string QuoteText(std::string_view text) { return Quoted(text, '\''); }

std::size_t NameLimit(Dialect dialect) { return dialect == Dialect::Postgres ? 63 : 0; }

std::string ColumnTypeSql(const jet::ColumnDef& column, Dialect dialect) {
  const bool pg = dialect == Dialect::Postgres;
  switch (column.type) {
    case jet::ColumnType::Boolean: return "boolean";
    case jet::ColumnType::Byte: return "smallint";
    case jet::ColumnType::Integer: return "smallint";
    case jet::ColumnType::Long: return "integer";
    case jet::ColumnType::Currency: return pg ? "numeric(19,4)" : "decimal_text(19,4)";
    case jet::ColumnType::Single: return "real";
    case jet::ColumnType::Double: return "double precision";
    case jet::ColumnType::DateTime: return "timestamp";
    case jet::ColumnType::Binary: return pg ? "bytea" : "blob";
    case jet::ColumnType::OLE: return pg ? "bytea" : "blob";
    case jet::ColumnType::Text: return "varchar(" + std::to_string(column.textChars() > 0 ? column.textChars() : 255) + ")";
    case jet::ColumnType::Memo: return "text";
    case jet::ColumnType::GUID: return "uuid";
    case jet::ColumnType::Numeric: {
      const int precision = column.precision ? column.precision : 18;
      const std::string args = "(" + std::to_string(precision) + "," + std::to_string(column.scale) + ")";
      return (pg ? "numeric" : "decimal_text") + args;
    }
  }
  return pg ? "bytea" : "blob";
}

std::string BooleanSql(bool value, Dialect dialect) {
  if (dialect == Dialect::Postgres) return value ? "true" : "false";
  return value ? "1" : "0";
}

std::string DateTimeSql(jet::DateTime value, Dialect dialect) {
  return QuoteText(jet::FormatIsoDateTime(value));
}

std::optional<std::string> DefaultSql(std::u16string_view jetDefault, const jet::ColumnDef& column,
                                      Dialect dialect) {
  std::u16string_view expression = jetDefault;
  while (!expression.empty() && (expression.front() == u' ' || expression.front() == u'=')) expression.remove_prefix(1);
  if (expression.empty()) return std::nullopt;
  jet::sql::Statement parsed;
  try {
    parsed = jet::sql::Parse(u"SELECT " + std::u16string(expression));
  } catch (const jet::Error&) {
    return std::nullopt;
  }
  const auto* select = std::get_if<jet::sql::SelectPtr>(&parsed.body);
  if (!select || (*select)->cores.size() != 1 || (*select)->cores[0].items.size() != 1 ||
      !(*select)->cores[0].from.empty())
    return std::nullopt;
  const jet::sql::Expr* e = (*select)->cores[0].items[0].expr.get();
  if (!e) return std::nullopt;
  bool negate = false;
  if (e->kind == jet::sql::ExprKind::Unary && (e->op == u"-" || e->op == u"+") && e->args.size() == 1) {
    negate = e->op == u"-";
    e = e->args[0].get();
  }
  if (e->kind == jet::sql::ExprKind::Literal) {
    if (jet::IsNull(e->literal)) return negate ? std::nullopt : std::optional<std::string>("NULL");
    return LiteralSql(e->literal, negate, column, dialect);
  }
  if (e->kind == jet::sql::ExprKind::Call && !negate) return CallSql(*e, column, dialect);
  return std::nullopt;
}

}  // namespace migrate
