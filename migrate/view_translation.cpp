#include "migrate/view_translation.h"

#include <cmath>
#include <set>
#include <variant>

#include "jet/sql/parser.h"
#include "jet/text_codec.h"
#include "jet/sql/tokenizer.h"
#include "text/cp1251.h"
#include "text/numbers.h"

namespace migrate {
namespace {

using jet::sql::EqualsIgnoreCase;
using jet::sql::Expr;
using jet::sql::ExprKind;

[[noreturn]] void Refuse(const std::string& why) { throw UntranslatableQuery(why); }

std::string Utf8(std::u16string_view s) { return text::Utf16ToUtf8(s); }

// Jet's Like wildcards (* and ?) as SQL's; classes, digits and SQL's own wildcards refused.
std::string LikePattern(std::u16string_view pattern) {
  std::u16string out;
  for (char16_t c : pattern) {
    if (c == u'*') out += u'%';
    else if (c == u'?') out += u'_';
    else if (c == u'#' || c == u'[' || c == u'%' || c == u'_' || c == u'\\')
      Refuse("the Like pattern \"" + Utf8(pattern) + "\" uses characters without a translation");
    else out += c;
  }
  return QuoteText(Utf8(out));
}

// Can two result columns have one name (a column name twice, or a * beside named
// columns)? Jet then names a table's column "Table.column"; a view must too.
bool NamesMayMeet(const jet::sql::SelectCore& c) {
  std::set<std::u16string> seen;
  bool star = false, duplicate = false;
  for (const auto& item : c.items) {
    if (!item.expr) star = true;
    else if (item.alias.empty() && item.expr->kind == ExprKind::Column)
      duplicate |= !seen.insert(jet::FoldName(item.expr->column)).second;
  }
  return duplicate || (star && !seen.empty());
}

class Translator {
 public:
  Translator(const ObjectNameLookup& objects, Dialect dialect) : objects_(objects), dialect_(dialect) {}

  std::string select(const jet::sql::Select& s) {
    std::string out;
    for (std::size_t i = 0; i < s.cores.size(); ++i) {
      if (i > 0) out += s.unionAll[i - 1] ? " UNION ALL " : " UNION ";
      out += core(s.cores[i]);
    }
    if (!s.orderBy.empty()) {
      out += " ORDER BY ";
      for (std::size_t i = 0; i < s.orderBy.size(); ++i) {
        if (i) out += ", ";
        out += expr(*s.orderBy[i].expr);
        if (s.orderBy[i].descending) out += " DESC";
      }
    }
    const auto& first = s.cores.front();
    if (first.top) {
      if (first.topPercent) Refuse("Top ... Percent has no translation");
      out += " LIMIT " + std::to_string(static_cast<long long>(*first.top));
    }
    return out;
  }

 private:
  std::string core(const jet::sql::SelectCore& c) {
    if (c.into) Refuse("a make-table query (Select ... Into) is no view");
    std::string out = c.distinct ? "SELECT DISTINCT " : "SELECT ";
    const bool qualify = NamesMayMeet(c);
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      if (i) out += ", ";
      const auto& item = c.items[i];
      if (!item.expr) {
        out += item.starTable.empty() ? "*" : objectName(item.starTable) + ".*";
        continue;
      }
      out += expr(*item.expr);
      if (!item.alias.empty()) out += " AS " + QuoteName(Utf8(item.alias));
      else if (qualify && item.expr->kind == ExprKind::Column && !item.expr->table.empty())
        out += " AS " + QuoteName(Utf8(item.expr->table + u"." + item.expr->column));  // Jet's name for it
    }
    if (!c.from.empty()) {
      out += " FROM ";
      for (std::size_t i = 0; i < c.from.size(); ++i) {
        if (i) out += ", ";
        out += source(*c.from[i]);
      }
    }
    if (c.where) out += " WHERE " + expr(*c.where);
    if (!c.groupBy.empty()) {
      out += " GROUP BY ";
      for (std::size_t i = 0; i < c.groupBy.size(); ++i) out += (i ? ", " : "") + expr(*c.groupBy[i]);
    }
    if (c.having) out += " HAVING " + expr(*c.having);
    return out;
  }

  // A table, query or alias name.
  std::string objectName(std::u16string_view name) {
    if (auto mapped = objects_(name)) return QuoteName(*mapped);
    return QuoteName(Utf8(name));
  }

  std::string source(const jet::sql::TableRef& t) {
    using Kind = jet::sql::TableRef::Kind;
    switch (t.kind) {
      case Kind::Named: {
        std::string out = objectName(t.name);
        if (!t.alias.empty()) out += " AS " + QuoteName(Utf8(t.alias));
        return out;
      }
      case Kind::Subquery:
        return "(" + select(*t.select) + ") AS " + QuoteName(Utf8(t.alias.empty() ? u"subquery" : t.alias));
      case Kind::Join: {
        const char* join = t.join == jet::sql::JoinType::Left    ? " LEFT JOIN "
                           : t.join == jet::sql::JoinType::Right ? " RIGHT JOIN "
                           : t.join == jet::sql::JoinType::Cross ? " CROSS JOIN "
                                                                  : " INNER JOIN ";
        std::string out = "(" + source(*t.left) + join + source(*t.right);
        if (t.on) out += " ON " + expr(*t.on);
        return out + ")";
      }
    }
    Refuse("an unknown kind of source");
  }

  std::string literal(const jet::Value& v) {
    if (jet::IsNull(v)) return "NULL";
    if (auto* b = std::get_if<bool>(&v)) return BooleanSql(*b, dialect_);
    if (auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) {
      if (!std::isfinite(*d)) Refuse("a number literal that is not finite");
      return text::ShortestDouble(*d);
    }
    if (auto* s = std::get_if<std::u16string>(&v)) return QuoteText(Utf8(*s));
    if (auto* t = std::get_if<jet::DateTime>(&v))
      return dialect_ == Dialect::Postgres ? "TIMESTAMP " + DateTimeSql(*t, dialect_) : DateTimeSql(*t, dialect_);
    Refuse("a literal without a translation");
  }

  std::string args(const Expr& e, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < e.args.size(); ++i) out += (i > from ? ", " : "") + expr(*e.args[i]);
    return out;
  }

  std::string binary(const Expr& e) {
    const std::string a = expr(*e.args.at(0)), b = expr(*e.args.at(1));
    const std::u16string& op = e.op;
    if (op == u"/") return "(CAST(" + a + " AS double precision) / " + b + ")";
    if (op == u"MOD") return "(" + a + " % " + b + ")";
    if (op == u"&") return "(" + a + " || " + b + ")";
    if (op == u"^" && dialect_ == Dialect::Postgres) return "(" + a + " ^ " + b + ")";
    static constexpr std::u16string_view kSame[] = {u"+", u"-", u"*", u"=", u"<>", u"<", u"<=", u">", u">=", u"AND", u"OR"};
    for (auto same : kSame)
      if (op == same) return "(" + a + " " + Utf8(op) + " " + b + ")";
    Refuse("the operator " + Utf8(op) + " has no translation");
  }

  std::string call(const Expr& e) {
    const std::u16string& f = e.op;
    const std::size_t n = e.args.size();
    auto is = [&](std::string_view name, std::size_t arity) { return EqualsIgnoreCase(f, name) && n == arity; };
    if (e.star && EqualsIgnoreCase(f, "Count")) return "COUNT(*)";
    for (std::string_view aggregate : {"Count", "Sum", "Avg", "Min", "Max"})
      if (is(aggregate, 1)) return std::string(aggregate) + "(" + args(e) + ")";
    if (is("UCase", 1)) return "upper(" + args(e) + ")";
    if (is("LCase", 1)) return "lower(" + args(e) + ")";
    if (is("Len", 1)) return "length(" + args(e) + ")";
    if (is("Trim", 1) || is("LTrim", 1) || is("RTrim", 1)) return Utf8(f) + "(" + args(e) + ")";
    if (is("Abs", 1)) return "abs(" + args(e) + ")";
    if (is("Nz", 2)) return "coalesce(" + args(e) + ")";
    if (is("Mid", 3)) return "substr(" + args(e) + ")";
    if (is("Left", 2)) return "substr(" + expr(*e.args[0]) + ", 1, " + expr(*e.args[1]) + ")";
    if (is("IIf", 3))
      return "(CASE WHEN " + expr(*e.args[0]) + " THEN " + expr(*e.args[1]) + " ELSE " + expr(*e.args[2]) + " END)";
    if (is("Now", 0)) return dialect_ == Dialect::Postgres ? "LOCALTIMESTAMP(0)" : "datetime('now','localtime')";
    if (is("Date", 0))
      return dialect_ == Dialect::Postgres ? "CURRENT_DATE" : "datetime('now','localtime','start of day')";
    Refuse("the function " + Utf8(f) + " has no translation");
  }

  std::string expr(const Expr& e) {
    const std::string no = e.negated ? "NOT " : "";
    switch (e.kind) {
      case ExprKind::Literal: return literal(e.literal);
      case ExprKind::Column:
        return (e.table.empty() ? "" : objectName(e.table) + ".") + QuoteName(Utf8(e.column));
      case ExprKind::Unary:
        if (e.op == u"NOT") return "(NOT " + expr(*e.args.at(0)) + ")";
        return "(" + Utf8(e.op) + expr(*e.args.at(0)) + ")";
      case ExprKind::Binary: return binary(e);
      case ExprKind::Like: {
        const Expr& pattern = *e.args.at(1);
        const auto* text = std::get_if<std::u16string>(&pattern.literal);
        if (pattern.kind != ExprKind::Literal || !text) Refuse("Like with a pattern that is not a literal");
        // Jet's Like ignores letter case; PostgreSQL's does not, SQLite's does.
        const char* like = dialect_ == Dialect::Postgres ? "ILIKE " : "LIKE ";
        return "(" + expr(*e.args[0]) + " " + no + like + LikePattern(*text) + ")";
      }
      case ExprKind::Between:
        return "(" + expr(*e.args.at(0)) + " " + no + "BETWEEN " + expr(*e.args.at(1)) + " AND " + expr(*e.args.at(2)) + ")";
      case ExprKind::InList: return "(" + expr(*e.args.at(0)) + " " + no + "IN (" + args(e, 1) + "))";
      case ExprKind::InSelect: return "(" + expr(*e.args.at(0)) + " " + no + "IN (" + select(*e.select) + "))";
      case ExprKind::IsNull: return "(" + expr(*e.args.at(0)) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      case ExprKind::Exists: return "(" + no + "EXISTS (" + select(*e.select) + "))";
      case ExprKind::Quantified:
        if (dialect_ != Dialect::Postgres) Refuse("Any/All comparisons have no translation for SQLite");
        return "(" + expr(*e.args.at(0)) + " " + Utf8(e.op) + (e.all ? " ALL (" : " ANY (") + select(*e.select) + "))";
      case ExprKind::Subquery: return "(" + select(*e.select) + ")";
      case ExprKind::Call: return call(e);
    }
    Refuse("an expression without a translation");
  }

  const ObjectNameLookup& objects_;
  Dialect dialect_;
};

}  // namespace

std::string TranslateSelect(std::u16string_view jetSql, const ObjectNameLookup& objects, Dialect dialect) {
  const jet::sql::Statement statement = jet::sql::Parse(jetSql);
  const auto* select = std::get_if<jet::sql::SelectPtr>(&statement.body);
  if (!select) Refuse("not a select query");
  if (!statement.parameters.empty()) Refuse("a query with parameters is no view");
  return Translator(objects, dialect).select(**select);
}

}  // namespace migrate
