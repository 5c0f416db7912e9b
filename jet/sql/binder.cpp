#include "jet/sql/binder.h"

#include <cstdio>
#include <map>

#include "jet/sql/decimal.h"
#include "jet/sql/parser.h"
#include "jet/sql/sql_error.h"
#include "jet/sql/text_compare.h"
#include "jet/sql/tokenizer.h"
#include "jet/sql/value_bridge.h"

namespace jet::sql {

namespace {

// The text between two `quote` characters, inner ones doubled.
std::u16string Enclosed(std::u16string_view s, char16_t quote) {
  std::u16string q(1, quote);
  for (char16_t c : s) {
    if (c == quote) q += quote;
    q += c;
  }
  q += quote;
  return q;
}

}  // namespace

std::u16string QuoteName(std::u16string_view name) { return Enclosed(name, u'"'); }

namespace {

bool SameName(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) == 0; }

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string TextLiteral(std::u16string_view s) { return Enclosed(s, u'\''); }

std::u16string DoubleLiteral(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return Ascii(s);
}

TypeInfo TextType(int size = 255) {
  TypeInfo t = MakeType(ColumnType::Text);
  t.size = size;
  return t;
}

TypeInfo TypeOfColumn(const ColumnDef& c) {
  TypeInfo t = MakeType(c.type);
  if (c.type == ColumnType::Text) t.size = c.textChars();
  else if (c.type == ColumnType::Binary) t.size = c.length;
  t.precision = c.precision;
  t.scale = c.scale;
  t.autoNumber = c.autoNumber || c.autoGuid;
  return t;
}

// Currency and Decimal travel through SQLite as exact Decimal keys.
bool IsExact(const TypeInfo& t) {
  return !t.nullLiteral && (t.type == ColumnType::Currency || t.type == ColumnType::Numeric);
}

// A Decimal computed by the statement: it keeps the places its value has.
TypeInfo ComputedDecimal() {
  TypeInfo t = MakeType(ColumnType::Numeric);
  t.precision = 0;
  return t;
}

const char* const kAggregates[] = {"COUNT", "SUM", "AVG", "MIN", "MAX", "FIRST", "LAST",
                                   "STDEV", "STDEVP", "VAR", "VARP"};

bool IsAggregateName(std::u16string_view name) {
  for (const char* a : kAggregates)
    if (EqualsIgnoreCase(name, a)) return true;
  return false;
}

std::u16string Lower(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

enum class Arg { Any, Text, Date, Number };
enum class Result { Fixed, TextLikeFirst, SameAsFirst };

struct FunctionInfo {
  const char* name;
  int minArgs, maxArgs;
  std::vector<Arg> args;  // the last kind repeats
  Result rule;
  ColumnType type;
};

const std::vector<FunctionInfo>& Functions() {
  using C = ColumnType;
  static const std::vector<FunctionInfo> list = {
      {"LEN", 1, 1, {Arg::Text}, Result::Fixed, C::Long},
      {"LEFT", 2, 2, {Arg::Text, Arg::Number}, Result::TextLikeFirst, C::Text},
      {"RIGHT", 2, 2, {Arg::Text, Arg::Number}, Result::TextLikeFirst, C::Text},
      {"MID", 2, 3, {Arg::Text, Arg::Number}, Result::TextLikeFirst, C::Text},
      {"UCASE", 1, 1, {Arg::Text}, Result::TextLikeFirst, C::Text},
      {"LCASE", 1, 1, {Arg::Text}, Result::TextLikeFirst, C::Text},
      {"TRIM", 1, 1, {Arg::Text}, Result::TextLikeFirst, C::Text},
      {"LTRIM", 1, 1, {Arg::Text}, Result::TextLikeFirst, C::Text},
      {"RTRIM", 1, 1, {Arg::Text}, Result::TextLikeFirst, C::Text},
      {"INSTRREV", 2, 4, {Arg::Text, Arg::Text, Arg::Number}, Result::Fixed, C::Long},
      {"REPLACE", 3, 6, {Arg::Text, Arg::Text, Arg::Text, Arg::Number}, Result::TextLikeFirst, C::Text},
      {"SPACE", 1, 1, {Arg::Number}, Result::Fixed, C::Text},
      {"STRING", 2, 2, {Arg::Number, Arg::Any}, Result::Fixed, C::Text},
      {"STRCOMP", 2, 3, {Arg::Text, Arg::Text, Arg::Number}, Result::Fixed, C::Integer},
      {"STRREVERSE", 1, 1, {Arg::Text}, Result::TextLikeFirst, C::Text},
      {"ASC", 1, 1, {Arg::Text}, Result::Fixed, C::Integer},
      {"CHR", 1, 1, {Arg::Number}, Result::Fixed, C::Text},
      {"VAL", 1, 1, {Arg::Text}, Result::Fixed, C::Double},
      {"STR", 1, 1, {Arg::Number}, Result::Fixed, C::Text},
      {"CSTR", 1, 1, {Arg::Text}, Result::TextLikeFirst, C::Text},
      {"CINT", 1, 1, {Arg::Any}, Result::Fixed, C::Integer},
      {"CLNG", 1, 1, {Arg::Any}, Result::Fixed, C::Long},
      {"CBYTE", 1, 1, {Arg::Any}, Result::Fixed, C::Byte},
      {"CSNG", 1, 1, {Arg::Any}, Result::Fixed, C::Single},
      {"CDBL", 1, 1, {Arg::Any}, Result::Fixed, C::Double},
      {"CCUR", 1, 1, {Arg::Any}, Result::Fixed, C::Currency},
      {"CDEC", 1, 1, {Arg::Any}, Result::Fixed, C::Numeric},
      {"CDATE", 1, 1, {Arg::Any}, Result::Fixed, C::DateTime},
      {"CBOOL", 1, 1, {Arg::Any}, Result::Fixed, C::Boolean},
      {"INT", 1, 1, {Arg::Number}, Result::SameAsFirst, C::Double},
      {"FIX", 1, 1, {Arg::Number}, Result::SameAsFirst, C::Double},
      {"ABS", 1, 1, {Arg::Number}, Result::SameAsFirst, C::Double},
      {"SGN", 1, 1, {Arg::Number}, Result::Fixed, C::Integer},
      {"SQR", 1, 1, {Arg::Number}, Result::Fixed, C::Double},
      {"EXP", 1, 1, {Arg::Number}, Result::Fixed, C::Double},
      {"LOG", 1, 1, {Arg::Number}, Result::Fixed, C::Double},
      {"ROUND", 1, 2, {Arg::Number}, Result::SameAsFirst, C::Double},
      {"RND", 0, 1, {Arg::Number}, Result::Fixed, C::Single},
      {"DATE", 0, 0, {}, Result::Fixed, C::DateTime},
      {"TIME", 0, 0, {}, Result::Fixed, C::DateTime},
      {"NOW", 0, 0, {}, Result::Fixed, C::DateTime},
      {"YEAR", 1, 1, {Arg::Date}, Result::Fixed, C::Integer},
      {"MONTH", 1, 1, {Arg::Date}, Result::Fixed, C::Integer},
      {"DAY", 1, 1, {Arg::Date}, Result::Fixed, C::Integer},
      {"HOUR", 1, 1, {Arg::Date}, Result::Fixed, C::Integer},
      {"MINUTE", 1, 1, {Arg::Date}, Result::Fixed, C::Integer},
      {"SECOND", 1, 1, {Arg::Date}, Result::Fixed, C::Integer},
      {"WEEKDAY", 1, 2, {Arg::Date, Arg::Number}, Result::Fixed, C::Integer},
      {"DATEADD", 3, 3, {Arg::Text, Arg::Number, Arg::Date}, Result::Fixed, C::DateTime},
      {"DATEDIFF", 3, 4, {Arg::Text, Arg::Date, Arg::Date, Arg::Number}, Result::Fixed, C::Long},
      {"DATEPART", 2, 3, {Arg::Text, Arg::Date, Arg::Number}, Result::Fixed, C::Integer},
      {"DATESERIAL", 3, 3, {Arg::Number}, Result::Fixed, C::DateTime},
      {"TIMESERIAL", 3, 3, {Arg::Number}, Result::Fixed, C::DateTime},
      {"DATEVALUE", 1, 1, {Arg::Date}, Result::Fixed, C::DateTime},
      {"TIMEVALUE", 1, 1, {Arg::Date}, Result::Fixed, C::DateTime},
      {"ISNUMERIC", 1, 1, {Arg::Any}, Result::Fixed, C::Boolean},
      {"ISDATE", 1, 1, {Arg::Text}, Result::Fixed, C::Boolean},
  };
  return list;
}

const FunctionInfo* FindFunction(std::u16string_view name) {
  for (const auto& f : Functions())
    if (EqualsIgnoreCase(name, f.name)) return &f;
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------------------ scopes
struct SourceColumn {
  std::u16string name;
  TypeInfo type;
};

struct Source {
  std::u16string alias;  // the Jet name: alias or table name
  std::vector<SourceColumn> columns;
  std::shared_ptr<const TableDef> table;  // base tables only
};

struct Binder::Scope {
  std::vector<Source> sources;
  // select-list aliases usable in the same query (Jet lets WHERE and ORDER BY use them)
  std::vector<std::pair<std::u16string, Bound>> aliases;
};

struct Binder::Impl {
  SchemaSource& schema;
  std::vector<Scope> scopes;
  int exprCounter = 1000;
  int derivedCounter = 0;
  int queryDepth = 0;

  explicit Impl(SchemaSource& s) : schema(s) {}

  [[noreturn]] static void Fail(const std::string& message) { throw SqlError(message); }
  [[noreturn]] static void FailUnknown(text::ErrorKind kind, std::u16string_view name, const std::string& message) {
    throw SqlError(message, kind, Utf8(name));
  }

  // ---------------------------------------------------------------- FROM
  std::u16string fromList(const std::vector<TableRefPtr>& from) {
    std::u16string sql;
    for (const auto& ref : from) {
      if (!sql.empty()) sql += u", ";
      sql += tableRef(*ref);
    }
    return sql;
  }

  void addSource(Source s) {
    for (const auto& other : scopes.back().sources)
      if (SameName(other.alias, s.alias))
        Fail("The table name or alias '" + Utf8(s.alias) + "' is used twice in FROM; give one of them an alias");
    scopes.back().sources.push_back(std::move(s));
  }

  std::u16string tableRef(const TableRef& ref) {
    switch (ref.kind) {
      case TableRef::Kind::Named: return namedTable(ref);
      case TableRef::Kind::Subquery: {
        std::u16string alias = ref.alias.empty() ? u"Subquery" + Ascii(std::to_string(++derivedCounter)) : ref.alias;
        BoundSelect inner = isolated([&] { return select(*ref.select); });
        addSource(derivedSource(alias, inner));
        return u"(" + inner.sql + u") AS " + QuoteName(alias);
      }
      case TableRef::Kind::Join: {
        std::u16string left = tableRef(*ref.left);
        std::u16string right = tableRef(*ref.right);
        if (ref.right->kind == TableRef::Kind::Join) right = u"(" + right + u")";
        std::u16string join;
        switch (ref.join) {
          case JoinType::Inner: join = u" INNER JOIN "; break;
          case JoinType::Left: join = u" LEFT JOIN "; break;
          case JoinType::Right: join = u" RIGHT JOIN "; break;
          case JoinType::Cross: join = u" CROSS JOIN "; break;
        }
        std::u16string sql = left + join + right;
        if (ref.on) sql += u" ON " + condition(*ref.on);
        return sql;
      }
    }
    return {};
  }

  Source derivedSource(const std::u16string& alias, const BoundSelect& inner) {
    Source s;
    s.alias = alias;
    for (std::size_t i = 0; i < inner.columns.size(); ++i) s.columns.push_back({inner.columns[i].name, inner.types[i]});
    return s;
  }

  std::u16string namedTable(const TableRef& ref) {
    const std::u16string alias = ref.alias.empty() ? ref.name : ref.alias;
    if (auto table = schema.findTable(ref.name)) {
      Source s;
      s.alias = alias;
      s.table = table;
      for (const auto& c : table->columns) s.columns.push_back({c.name, TypeOfColumn(c)});
      addSource(std::move(s));
      return schema.virtualTable(*table) + u" AS " + QuoteName(alias);
    }
    if (auto text = schema.findQuery(ref.name)) {
      if (queryDepth > 16) Fail("Saved query '" + Utf8(ref.name) + "' refers to itself");
      Statement st;
      try {
        st = Parse(*text);
      } catch (const SqlError& e) {
        Fail("Saved query '" + Utf8(ref.name) + "' cannot be read: " + e.what());
      }
      auto* sel = std::get_if<SelectPtr>(&st.body);
      if (!sel || (*sel)->cores.front().into) Fail("Saved query '" + Utf8(ref.name) + "' is not a select query");
      if (!st.parameters.empty()) Fail("Saved query '" + Utf8(ref.name) + "' needs a value for parameter '" + Utf8(st.parameters.front().name) + "'");
      ++queryDepth;
      BoundSelect inner = isolated([&] { return select(**sel); });
      --queryDepth;
      addSource(derivedSource(alias, inner));
      return u"(" + inner.sql + u") AS " + QuoteName(alias);
    }
    FailUnknown(text::ErrorKind::UnknownTable, ref.name, "Unknown table or query '" + Utf8(ref.name) + "'");
  }

  // Binds with no outer scopes visible (derived tables, saved queries).
  template <typename F>
  BoundSelect isolated(F f) {
    auto saved = std::move(scopes);
    scopes.clear();
    try {
      BoundSelect r = f();
      scopes = std::move(saved);
      return r;
    } catch (...) {
      scopes = std::move(saved);
      throw;
    }
  }

  // ---------------------------------------------------------------- SELECT
  BoundSelect select(const Select& s) {
    if (s.cores.size() == 1) return core(s.cores.front(), &s.orderBy);
    std::vector<BoundSelect> parts;
    for (const auto& c : s.cores) {
      BoundSelect b = core(c, nullptr);
      if (!parts.empty() && b.columns.size() != parts.front().columns.size())
        Fail("The selects of a UNION have different numbers of columns");
      parts.push_back(std::move(b));
    }
    BoundSelect out;
    out.columns = parts.front().columns;
    out.types = parts.front().types;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      for (std::size_t k = 0; k < out.types.size(); ++k) out.types[k] = CommonType(out.types[k], parts[i].types[k]);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) out.sql += s.unionAll[i - 1] ? u" UNION ALL " : u" UNION ";
      out.sql += u"SELECT " + unionColumns(parts[i], out.types) + u" FROM (" + parts[i].sql + u")";
    }
    if (!s.orderBy.empty()) {
      out.sql += u" ORDER BY ";
      for (std::size_t i = 0; i < s.orderBy.size(); ++i) {
        if (i) out.sql += u", ";
        out.sql += Ascii(std::to_string(unionOrderPosition(*s.orderBy[i].expr, out))) + (s.orderBy[i].descending ? u" DESC" : u"");
      }
    }
    finishColumns(out);
    return out;
  }

  // A member's columns for a UNION: exact values where the union's column is Currency
  // or Decimal, Doubles where a member's exact column meets a non-exact one.
  static std::u16string unionColumns(const BoundSelect& part, const std::vector<TypeInfo>& types) {
    std::u16string list;
    bool converted = false;
    for (std::size_t k = 0; k < part.columns.size(); ++k) {
      const Bound column{QuoteName(part.columns[k].name), part.types[k]};
      const std::u16string sql = IsExact(types[k]) ? exact(column) : real(column);
      converted = converted || sql != column.sql;
      list += (k ? u", " : u"") + sql + u" AS " + column.sql;
    }
    return converted ? list : u"*";
  }

  int unionOrderPosition(const Expr& e, const BoundSelect& b) {
    if (e.kind == ExprKind::Literal && std::holds_alternative<std::int32_t>(e.literal)) {
      const int p = std::get<std::int32_t>(e.literal);
      if (p < 1 || p > static_cast<int>(b.columns.size())) Fail("ORDER BY position out of range");
      return p;
    }
    if (e.kind == ExprKind::Column) {
      for (std::size_t i = 0; i < b.columns.size(); ++i)
        if (SameName(b.columns[i].name, e.column)) return static_cast<int>(i + 1);
    }
    Fail("ORDER BY of a UNION must name a column of its result");
  }

  void finishColumns(BoundSelect& b) {
    for (std::size_t i = 0; i < b.columns.size(); ++i) {
      const TypeInfo& t = b.types[i];
      auto& c = b.columns[i];
      c.type = t.nullLiteral ? ColumnType::Text : t.type;
      c.size = StorageSize(t);
      if (t.type == ColumnType::Memo || t.type == ColumnType::OLE) c.size = 0;
      c.precision = t.type == ColumnType::Numeric && t.precision == 0 ? 28 : t.precision;
      c.scale = t.scale;
      c.autoNumber = t.autoNumber;
    }
  }

  struct Item {
    std::u16string name;
    Bound bound;
    bool fromColumn = false;
    std::u16string sourceAlias;
  };

  BoundSelect core(const SelectCore& c, const std::vector<OrderItem>* orderBy) {
    scopes.emplace_back();
    std::u16string fromSql;
    if (!c.from.empty()) fromSql = fromList(c.from);
    std::vector<Item> items;
    for (const auto& item : c.items) {
      if (!item.expr) {
        expandStar(item, items);
        continue;
      }
      Item it;
      it.bound = expression(*item.expr);
      if (!item.alias.empty()) {
        it.name = item.alias;
      } else if (item.expr->kind == ExprKind::Column) {
        it.name = item.expr->column;
        it.fromColumn = true;
        it.sourceAlias = item.expr->table;
      } else {
        it.name = u"Expr" + Ascii(std::to_string(exprCounter++));
      }
      if (!item.alias.empty()) scopes.back().aliases.emplace_back(item.alias, it.bound);
      items.push_back(std::move(it));
    }
    if (items.empty()) Fail("The query has no columns");
    qualifyDuplicates(items);

    std::u16string sql = u"SELECT ";
    if (c.distinct) sql += u"DISTINCT ";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) sql += u", ";
      // DISTINCT tells texts apart in the Jet order, as GROUP BY and ORDER BY do.
      const bool jetText = c.distinct && IsTextType(items[i].bound.type.type);
      sql += items[i].bound.sql + (jetText ? u" COLLATE JET" : u"") + u" AS " + QuoteName(items[i].name);
    }
    if (!fromSql.empty()) sql += u" FROM " + fromSql;
    if (c.where) sql += u" WHERE " + condition(*c.where);
    if (!c.groupBy.empty()) {
      sql += u" GROUP BY ";
      for (std::size_t i = 0; i < c.groupBy.size(); ++i) {
        if (i) sql += u", ";
        const Bound b = expression(*c.groupBy[i]);
        sql += b.sql;
        if (IsTextType(b.type.type)) sql += u" COLLATE JET";
      }
    }
    if (c.having) sql += u" HAVING " + condition(*c.having);
    if (orderBy && !orderBy->empty()) {
      sql += u" ORDER BY ";
      for (std::size_t i = 0; i < orderBy->size(); ++i) {
        if (i) sql += u", ";
        const Expr& e = *(*orderBy)[i].expr;
        if (e.kind == ExprKind::Literal && std::holds_alternative<std::int32_t>(e.literal)) {
          const int p = std::get<std::int32_t>(e.literal);
          if (p < 1 || p > static_cast<int>(items.size())) Fail("ORDER BY position " + std::to_string(p) + " is out of range");
          sql += Ascii(std::to_string(p));
        } else {
          Bound b = expression(e);
          sql += b.sql;
          if (IsTextType(b.type.type)) sql += u" COLLATE JET";
        }
        if ((*orderBy)[i].descending) sql += u" DESC";
      }
    }
    scopes.pop_back();

    if (c.top) {
      const double top = *c.top;
      if (top < 0) Fail("TOP needs a positive number");
      if (c.topPercent) {
        sql = u"SELECT * FROM (" + sql + u") LIMIT (SELECT CAST((count(*) * " + DoubleLiteral(top) +
              u" + 99.999999) / 100 AS INTEGER) FROM (" + sql + u"))";
      } else {
        sql = u"SELECT * FROM (" + sql + u") LIMIT " + Ascii(std::to_string(static_cast<long long>(top)));
      }
    }
    BoundSelect out;
    out.sql = std::move(sql);
    for (auto& it : items) {
      ResultColumn col;
      col.name = it.name;
      out.columns.push_back(col);
      out.types.push_back(it.bound.type);
    }
    finishColumns(out);
    return out;
  }

  void expandStar(const SelectItem& item, std::vector<Item>& items) {
    bool found = false;
    for (const auto& s : scopes.back().sources) {
      if (!item.starTable.empty() && !SameName(s.alias, item.starTable)) continue;
      found = true;
      for (const auto& col : s.columns) {
        Item it;
        it.name = col.name;
        it.bound = {QuoteName(s.alias) + u"." + QuoteName(col.name), col.type};
        it.fromColumn = true;
        it.sourceAlias = s.alias;
        items.push_back(std::move(it));
      }
    }
    if (!found) {
      if (item.starTable.empty()) Fail("SELECT * needs a FROM clause");
      Fail("Unknown table or alias '" + Utf8(item.starTable) + "' in " + Utf8(item.starTable) + ".*");
    }
  }

  // Two result columns both named ID from tables a and b become a.ID and b.ID.
  void qualifyDuplicates(std::vector<Item>& items) {
    std::vector<bool> duplicate(items.size(), false);
    for (std::size_t i = 0; i < items.size(); ++i)
      for (std::size_t k = i + 1; k < items.size(); ++k)
        if (SameName(items[i].name, items[k].name)) duplicate[i] = duplicate[k] = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!duplicate[i] || !items[i].fromColumn) continue;
      std::u16string alias = items[i].sourceAlias;
      if (alias.empty()) alias = sourceOf(items[i].name);
      if (!alias.empty()) items[i].name = alias + u"." + items[i].name;
    }
  }

  std::u16string sourceOf(std::u16string_view column) {
    for (const auto& s : scopes.back().sources)
      for (const auto& c : s.columns)
        if (SameName(c.name, column)) return s.alias;
    return {};
  }

  // ---------------------------------------------------------------- names
  struct Resolved {
    const Source* source = nullptr;
    int column = -1;
    std::size_t scope = 0;
  };

  Resolved resolve(const Expr& e) {
    for (std::size_t k = scopes.size(); k-- > 0;) {
      Scope& scope = scopes[k];
      if (!e.table.empty()) {
        for (const auto& s : scope.sources) {
          if (!SameName(s.alias, e.table)) continue;
          for (std::size_t i = 0; i < s.columns.size(); ++i)
            if (SameName(s.columns[i].name, e.column)) return {&s, static_cast<int>(i), k};
          FailUnknown(text::ErrorKind::UnknownColumn, e.column,
                      "Unknown column '" + Utf8(e.column) + "' in table '" + Utf8(e.table) + "'");
        }
        continue;
      }
      Resolved found;
      for (const auto& s : scope.sources) {
        for (std::size_t i = 0; i < s.columns.size(); ++i) {
          if (!SameName(s.columns[i].name, e.column)) continue;
          if (found.source) Fail("Column name '" + Utf8(e.column) + "' is ambiguous: it is in '" + Utf8(found.source->alias) + "' and '" + Utf8(s.alias) + "'");
          found = {&s, static_cast<int>(i), k};
        }
      }
      if (found.source) return found;
      for (const auto& [alias, bound] : scope.aliases)
        if (SameName(alias, e.column)) return {nullptr, -1, k};
    }
    if (!e.table.empty()) Fail("Unknown table or alias '" + Utf8(e.table) + "' in '" + Utf8(e.table) + "." + Utf8(e.column) + "'");
    FailUnknown(text::ErrorKind::UnknownColumn, e.column, "Unknown column '" + Utf8(e.column) + "'");
  }

  Bound column(const Expr& e) {
    Resolved r = resolve(e);
    if (!r.source) {
      for (const auto& [alias, bound] : scopes[r.scope].aliases)
        if (SameName(alias, e.column)) return {u"(" + bound.sql + u")", bound.type};
    }
    const auto& col = r.source->columns[r.column];
    return {QuoteName(r.source->alias) + u"." + QuoteName(col.name), col.type};
  }

  // ---------------------------------------------------------------- expressions
  std::u16string condition(const Expr& e) { return expression(e).sql; }

  static Bound boolean(std::u16string sql) { return {std::move(sql), MakeType(ColumnType::Boolean)}; }

  std::u16string asText(const Bound& b) {
    if (b.type.type == ColumnType::DateTime) return u"jet_datetext(" + b.sql + u")";
    return b.sql;
  }

  std::u16string asDate(const Bound& b) {
    if (IsTextType(b.type.type)) return u"jet_cdate(" + b.sql + u")";
    return b.sql;
  }

  // Operands of a comparison: dates against texts compare as dates; texts ignore case.
  std::pair<std::u16string, std::u16string> comparable(const Bound& a, const Bound& b, bool& text) {
    text = false;
    if (IsExact(a.type) != IsExact(b.type) && !a.type.nullLiteral && !b.type.nullLiteral) return exactPair(a, b);
    if (a.type.type == ColumnType::DateTime && IsTextType(b.type.type)) return {a.sql, asDate(b)};
    if (b.type.type == ColumnType::DateTime && IsTextType(a.type.type)) return {asDate(a), b.sql};
    text = IsTextType(a.type.type) || IsTextType(b.type.type);
    return {a.sql, b.sql};
  }

  // An exact number with a value of another type: integers, texts and exact values
  // compare exactly, Single, Double and dates as Doubles.
  static std::pair<std::u16string, std::u16string> exactPair(const Bound& a, const Bound& b) {
    const TypeInfo& other = IsExact(a.type) ? b.type : a.type;
    if (other.type == ColumnType::Single || other.type == ColumnType::Double || other.type == ColumnType::DateTime)
      return {real(a), real(b)};
    return {exact(a), exact(b)};
  }
  static std::u16string exact(const Bound& b) { return IsExact(b.type) || b.type.nullLiteral ? b.sql : u"jet_exact(" + b.sql + u")"; }
  static std::u16string real(const Bound& b) { return IsExact(b.type) ? u"jet_exact_real(" + b.sql + u")" : b.sql; }

  Bound expression(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Literal: return literal(e.literal);
      case ExprKind::Column: return column(e);
      case ExprKind::Unary: {
        Bound a = expression(*e.args[0]);
        if (e.op == u"NOT") return boolean(u"(NOT " + a.sql + u")");
        TypeInfo t = a.type;
        if (t.type == ColumnType::Boolean || t.nullLiteral) t = MakeType(ColumnType::Integer);
        if (IsTextType(t.type)) t = MakeType(ColumnType::Double);
        t.autoNumber = false;
        if (IsExact(t)) return {e.op == u"-" ? u"jet_exact_neg(" + a.sql + u")" : a.sql, t};
        return {u"(" + e.op + a.sql + u")", t};
      }
      case ExprKind::Binary: return binary(e);
      case ExprKind::Like: {
        Bound a = expression(*e.args[0]), p = expression(*e.args[1]);
        std::u16string sql = u"jet_like(" + asText(a) + u", " + asText(p) + u")";
        return boolean(e.negated ? u"(NOT " + sql + u")" : sql);
      }
      case ExprKind::Between: {
        Bound a = expression(*e.args[0]), lo = expression(*e.args[1]), hi = expression(*e.args[2]);
        bool text = false;
        auto [x, l] = comparable(a, lo, text);
        bool text2 = false;
        auto [x2, h] = comparable(a, hi, text2);
        const std::u16string collate = (text || text2) ? u" COLLATE JET" : u"";
        if (x != x2)  // an exact value against bounds of two kinds
          return boolean(std::u16string(e.negated ? u"(NOT " : u"(") + u"(" + x + u" >= " + l + u" AND " + x2 + u" <= " + h + u"))");
        return boolean(u"(" + x + collate + (e.negated ? u" NOT" : u"") + u" BETWEEN " + l + u" AND " + h + u")");
      }
      case ExprKind::InList: {
        Bound a = expression(*e.args[0]);
        std::u16string list;
        bool text = IsTextType(a.type.type);
        for (std::size_t i = 1; i < e.args.size(); ++i) {
          Bound v = expression(*e.args[i]);
          if (i > 1) list += u", ";
          list += a.type.type == ColumnType::DateTime ? asDate(v) : IsExact(a.type) ? exact(v) : real(v);
          text = text || (IsTextType(v.type.type) && !IsExact(a.type));
        }
        return boolean(u"(" + a.sql + (text ? u" COLLATE JET" : u"") + (e.negated ? u" NOT IN (" : u" IN (") + list + u"))");
      }
      case ExprKind::InSelect: {
        Bound a = expression(*e.args[0]);
        BoundSelect sub = subquery(*e.select, 1);
        const bool text = IsTextType(a.type.type);
        if (IsExact(a.type) != IsExact(sub.types[0])) {
          a.sql = real(a);
          sub.sql = u"SELECT " + real({QuoteName(sub.columns[0].name), sub.types[0]}) + u" FROM (" + sub.sql + u")";
        }
        return boolean(u"(" + a.sql + (text ? u" COLLATE JET" : u"") + (e.negated ? u" NOT IN (" : u" IN (") + sub.sql + u"))");
      }
      case ExprKind::IsNull: {
        Bound a = expression(*e.args[0]);
        return boolean(u"(" + a.sql + (e.negated ? u" IS NOT NULL)" : u" IS NULL)"));
      }
      case ExprKind::Exists: {
        BoundSelect sub = subquery(*e.select, 0);
        return boolean(std::u16string(e.negated ? u"(NOT EXISTS (" : u"(EXISTS (") + sub.sql + u"))");
      }
      case ExprKind::Quantified: {
        Bound a = expression(*e.args[0]);
        BoundSelect sub = subquery(*e.select, 1);
        const std::u16string q = u"\"jet_q" + Ascii(std::to_string(++derivedCounter)) + u"\"";
        const std::u16string col = q + u"." + QuoteName(sub.columns[0].name);
        const bool text = IsTextType(a.type.type) || IsTextType(sub.types[0].type);
        auto [x, y] = IsExact(a.type) != IsExact(sub.types[0]) ? std::pair{real(a), real({col, sub.types[0]})}
                                                               : std::pair{a.sql, col};
        const std::u16string cmp = x + u" " + e.op + u" " + y + (text ? u" COLLATE JET" : u"");
        if (e.all)
          return boolean(u"(NOT EXISTS (SELECT 1 FROM (" + sub.sql + u") AS " + q + u" WHERE NOT (" + cmp + u")))");
        return boolean(u"(EXISTS (SELECT 1 FROM (" + sub.sql + u") AS " + q + u" WHERE " + cmp + u"))");
      }
      case ExprKind::Subquery: {
        BoundSelect sub = subquery(*e.select, 1);
        return {u"(" + sub.sql + u")", sub.types[0]};
      }
      case ExprKind::Call: return call(e);
    }
    Fail("Unsupported expression");
  }

  BoundSelect subquery(const Select& s, int wantColumns) {
    BoundSelect b = select(s);
    if (wantColumns == 1 && b.columns.size() != 1) Fail("A subquery used as a value or with IN, ANY or ALL must return one column");
    return b;
  }

  Bound literal(const Value& v) {
    if (IsNull(v)) {
      TypeInfo t = MakeType(ColumnType::Text);
      t.nullLiteral = true;
      return {u"NULL", t};
    }
    if (auto* b = std::get_if<bool>(&v)) return {*b ? u"-1" : u"0", MakeType(ColumnType::Boolean)};
    if (auto* i = std::get_if<std::int32_t>(&v)) return {Ascii(std::to_string(*i)), MakeType(ColumnType::Long)};
    if (auto* d = std::get_if<double>(&v)) return {DoubleLiteral(*d), MakeType(ColumnType::Double)};
    if (auto* n = std::get_if<Numeric>(&v)) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::u16string sql = u"X'";
      for (unsigned char c : Decimal::FromNumeric(*n).key()) {
        sql += static_cast<char16_t>(kHex[c >> 4]);
        sql += static_cast<char16_t>(kHex[c & 15]);
      }
      TypeInfo t = ComputedDecimal();
      t.scale = n->scale;
      return {sql + u"'", t};
    }
    if (auto* dt = std::get_if<DateTime>(&v)) return {DoubleLiteral(dt->days), MakeType(ColumnType::DateTime)};
    if (auto* s = std::get_if<std::u16string>(&v)) return {TextLiteral(*s), TextType(std::max<int>(1, static_cast<int>(s->size())))};
    Fail("Unsupported literal");
  }

  Bound binary(const Expr& e) {
    const std::u16string& op = e.op;
    Bound a = expression(*e.args[0]), b = expression(*e.args[1]);
    const ColumnType ta = a.type.type, tb = b.type.type;
    if (op == u"AND" || op == u"OR") return boolean(u"(" + a.sql + u" " + op + u" " + b.sql + u")");
    if (op == u"XOR") return boolean(u"((" + a.sql + u" <> 0) <> (" + b.sql + u" <> 0))");
    if (op == u"EQV") return boolean(u"((" + a.sql + u" <> 0) = (" + b.sql + u" <> 0))");
    if (op == u"IMP") return boolean(u"((NOT " + a.sql + u") OR " + b.sql + u")");
    if (op == u"=" || op == u"<>" || op == u"<" || op == u"<=" || op == u">" || op == u">=") {
      bool text = false;
      auto [x, y] = comparable(a, b, text);
      return boolean(u"(" + x + u" " + op + u" " + y + (text ? u" COLLATE JET)" : u")"));
    }
    if (op == u"&") {
      TypeInfo t = (ta == ColumnType::Memo || tb == ColumnType::Memo) ? MakeType(ColumnType::Memo) : TextType();
      return {u"jet_concat(" + asText(a) + u", " + asText(b) + u")", t};
    }
    const bool dateA = ta == ColumnType::DateTime && !a.type.nullLiteral, dateB = tb == ColumnType::DateTime && !b.type.nullLiteral;
    if (op == u"+" || op == u"-" || op == u"*" || op == u"/") {
      if (auto exactResult = exactArithmetic(op, a, b)) return *exactResult;
      if (!(op == u"+" && IsTextType(ta) && IsTextType(tb))) {
        a.sql = real(a);
        b.sql = real(b);
      }
    }
    if (op == u"+") {
      if (IsTextType(ta) && IsTextType(tb) && !a.type.nullLiteral && !b.type.nullLiteral) {
        TypeInfo t = (ta == ColumnType::Memo || tb == ColumnType::Memo) ? MakeType(ColumnType::Memo) : TextType();
        return {u"(" + a.sql + u" || " + b.sql + u")", t};
      }
      if (dateA || dateB) return {u"(" + a.sql + u" + " + b.sql + u")", MakeType(ColumnType::DateTime)};
      return {u"(" + a.sql + u" + " + b.sql + u")", arithmetic(a.type, b.type)};
    }
    if (op == u"-") {
      if (dateA && dateB) return {u"(" + a.sql + u" - " + b.sql + u")", MakeType(ColumnType::Double)};
      if (dateA) return {u"(" + a.sql + u" - " + asDate(b) + u")", MakeType(ColumnType::DateTime)};
      return {u"(" + a.sql + u" - " + b.sql + u")", arithmetic(a.type, b.type)};
    }
    if (op == u"*") return {u"(" + a.sql + u" * " + b.sql + u")", arithmetic(a.type, b.type)};
    if (op == u"/") {
      TypeInfo t = MakeType(ColumnType::Double);
      if (ta == ColumnType::Currency && IsIntegerType(tb)) t = MakeType(ColumnType::Currency);
      return {u"jet_div(" + a.sql + u", " + b.sql + u")", t};
    }
    if (op == u"\\" || op == u"MOD") {
      const auto small = [](ColumnType t) { return t == ColumnType::Byte || t == ColumnType::Integer || t == ColumnType::Boolean; };
      TypeInfo t = MakeType(small(ta) && small(tb) ? ColumnType::Integer : ColumnType::Long);
      return {(op == u"MOD" ? u"jet_mod(" : u"jet_intdiv(") + a.sql + u", " + b.sql + u")", t};
    }
    if (op == u"^") return {u"jet_pow(" + a.sql + u", " + b.sql + u")", MakeType(ColumnType::Double)};
    Fail("Unknown operator " + Utf8(op));
  }

  TypeInfo arithmetic(const TypeInfo& a, const TypeInfo& b) {
    TypeInfo t = PromoteNumeric(a, b);
    t.autoNumber = false;
    if (t.nullLiteral) t = MakeType(ColumnType::Double);
    if (t.type == ColumnType::Numeric) t = ComputedDecimal();
    return t;
  }

  // + - * with a Currency or Decimal result, / of a Currency by an integer and between
  // Decimals (or a Decimal and an integer), computed exactly; nullopt for the others.
  std::optional<Bound> exactArithmetic(const std::u16string& op, const Bound& a, const Bound& b) {
    const ColumnType ta = a.type.type, tb = b.type.type;
    if (ta == ColumnType::DateTime || tb == ColumnType::DateTime || IsTextType(ta) || IsTextType(tb)) return std::nullopt;
    if (op == u"/") {
      if (ta == ColumnType::Currency && IsIntegerType(tb))
        return Bound{u"jet_exact_div(" + a.sql + u", " + exact(b) + u")", MakeType(ColumnType::Currency)};
      const auto decimalOrWhole = [](const TypeInfo& t) { return t.type == ColumnType::Numeric || IsIntegerType(t.type); };
      if (!(ta == ColumnType::Numeric || tb == ColumnType::Numeric) || !decimalOrWhole(a.type) || !decimalOrWhole(b.type))
        return std::nullopt;
      return Bound{u"jet_exact_div(" + exact(a) + u", " + exact(b) + u")", ComputedDecimal()};
    }
    const TypeInfo t = arithmetic(a.type, b.type);
    if (!IsExact(t)) return std::nullopt;
    const char16_t* name = op == u"+" ? u"jet_exact_add(" : op == u"-" ? u"jet_exact_sub(" : u"jet_exact_mul(";
    return Bound{name + exact(a) + u", " + exact(b) + u")", t};
  }

  Bound call(const Expr& e) {
    const std::u16string& name = e.op;
    if (IsAggregateName(name)) return aggregate(e);
    auto args = [&](std::size_t lo, std::size_t hi) {
      if (e.star || e.args.size() < lo || e.args.size() > hi)
        Fail("Wrong number of arguments to function " + Utf8(name));
    };
    if (EqualsIgnoreCase(name, "IIF")) {
      args(3, 3);
      Bound c = expression(*e.args[0]), x = expression(*e.args[1]), y = expression(*e.args[2]);
      const TypeInfo t = CommonType(x.type, y.type);
      if (IsExact(t)) return {u"(CASE WHEN " + c.sql + u" THEN " + exact(x) + u" ELSE " + exact(y) + u" END)", t};
      return {u"(CASE WHEN " + c.sql + u" THEN " + real(x) + u" ELSE " + real(y) + u" END)", t};
    }
    if (EqualsIgnoreCase(name, "NZ")) {
      args(1, 2);
      Bound x = expression(*e.args[0]);
      if (e.args.size() == 2) {
        Bound y = expression(*e.args[1]);
        const TypeInfo t = CommonType(x.type, y.type);
        if (IsExact(t)) return {u"coalesce(" + exact(x) + u", " + exact(y) + u")", t};
        return {u"coalesce(" + x.sql + u", " + y.sql + u")", t};
      }
      const bool number = IsNumericType(x.type.type) || x.type.type == ColumnType::DateTime;
      if (IsExact(x.type)) return {u"coalesce(" + x.sql + u", jet_exact(0))", x.type};
      return {u"coalesce(" + x.sql + (number ? u", 0)" : u", '')"), x.type};
    }
    if (EqualsIgnoreCase(name, "ISNULL")) {
      args(1, 1);
      return boolean(u"(" + expression(*e.args[0]).sql + u" IS NULL)");
    }
    if (EqualsIgnoreCase(name, "SWITCH")) {
      if (e.args.empty() || e.args.size() % 2) Fail("Switch needs pairs of conditions and values");
      std::u16string sql = u"(CASE";
      TypeInfo t;
      t.nullLiteral = true;
      for (std::size_t i = 0; i < e.args.size(); i += 2) {
        Bound c = expression(*e.args[i]), v = expression(*e.args[i + 1]);
        sql += u" WHEN " + c.sql + u" THEN " + v.sql;
        t = CommonType(t, v.type);
      }
      return {sql + u" END)", t};
    }
    if (EqualsIgnoreCase(name, "CHOOSE")) {
      if (e.args.size() < 2) Fail("Choose needs an index and at least one value");
      Bound index = expression(*e.args[0]);
      std::u16string sql = u"(CASE CAST(" + index.sql + u" AS INTEGER)";
      TypeInfo t;
      t.nullLiteral = true;
      for (std::size_t i = 1; i < e.args.size(); ++i) {
        Bound v = expression(*e.args[i]);
        sql += u" WHEN " + Ascii(std::to_string(i)) + u" THEN " + v.sql;
        t = CommonType(t, v.type);
      }
      return {sql + u" END)", t};
    }
    if (EqualsIgnoreCase(name, "FORMAT")) {
      args(1, 2);
      Bound x = expression(*e.args[0]);
      std::u16string sql = u"jet_format(" + x.sql + u", " + (e.args.size() > 1 ? expression(*e.args[1]).sql : u"NULL") +
                           (x.type.type == ColumnType::DateTime ? u", 1)" : u", 0)");
      return {sql, TextType()};
    }
    if (EqualsIgnoreCase(name, "INSTR")) {
      args(2, 4);
      std::u16string sql = u"jet_instr(";
      const bool withStart = e.args.size() >= 3;
      for (std::size_t i = 0; i < e.args.size(); ++i) {
        Bound v = expression(*e.args[i]);
        const bool isText = withStart ? (i == 1 || i == 2) : (i == 0 || i == 1);
        sql += (i ? u", " : u"") + (isText ? asText(v) : v.sql);
      }
      return {sql + u")", MakeType(ColumnType::Long)};
    }
    const FunctionInfo* f = FindFunction(name);
    if (!f) Fail("Unknown function '" + Utf8(name) + "'");
    args(static_cast<std::size_t>(f->minArgs), static_cast<std::size_t>(f->maxArgs));
    std::u16string sql = u"jet_" + Lower(name) + u"(";
    std::vector<Bound> bound;
    for (std::size_t i = 0; i < e.args.size(); ++i) {
      Bound v = expression(*e.args[i]);
      const Arg kind = f->args.empty() ? Arg::Any : f->args[std::min(i, f->args.size() - 1)];
      if (i) sql += u", ";
      sql += kind == Arg::Text ? asText(v) : kind == Arg::Date ? asDate(v) : v.sql;
      bound.push_back(std::move(v));
    }
    sql += u")";
    if (EqualsIgnoreCase(name, "CSNG")) sql = u"jet_cdbl(" + sql.substr(sql.find(u'(') + 1);
    const bool exactForm = EqualsIgnoreCase(name, "ROUND") || EqualsIgnoreCase(name, "INT") ||
                           EqualsIgnoreCase(name, "FIX") || EqualsIgnoreCase(name, "ABS");
    if (exactForm && !bound.empty() && IsExact(bound[0].type)) sql = u"jet_exact_" + sql.substr(4);
    TypeInfo t = MakeType(f->type);
    if (f->type == ColumnType::Text) t = TextType();
    if (f->type == ColumnType::Numeric) t = ComputedDecimal();
    if (f->rule == Result::TextLikeFirst && !bound.empty() && bound[0].type.type == ColumnType::Memo) t = MakeType(ColumnType::Memo);
    if (f->rule == Result::SameAsFirst && !bound.empty()) {
      const TypeInfo& first = bound[0].type;
      if (IsNumericType(first.type) && first.type != ColumnType::Boolean) {
        t = first;
        t.autoNumber = false;
      } else if (first.type == ColumnType::Boolean) {
        t = MakeType(ColumnType::Integer);
      }
    }
    return {sql, t};
  }

  Bound aggregate(const Expr& e) {
    const std::u16string& name = e.op;
    if (EqualsIgnoreCase(name, "COUNT")) {
      if (e.star) return {u"count(*)", MakeType(ColumnType::Long)};
      if (e.args.size() != 1) Fail("Count takes one argument");
      return {u"count(" + expression(*e.args[0]).sql + u")", MakeType(ColumnType::Long)};
    }
    if (e.star || e.args.size() != 1) Fail("Aggregate function " + Utf8(name) + " takes one argument");
    Bound x = expression(*e.args[0]);
    TypeInfo t = x.type;
    t.autoNumber = false;
    const ColumnType xt = x.type.type;
    if (EqualsIgnoreCase(name, "SUM") || EqualsIgnoreCase(name, "AVG")) {
      if (IsTextType(xt) || xt == ColumnType::Binary || xt == ColumnType::OLE || xt == ColumnType::GUID)
        Fail("Type mismatch: " + Utf8(name) + " of a " + ColumnTypeName(xt) + " value");
      if (xt == ColumnType::Currency || xt == ColumnType::DateTime || xt == ColumnType::Numeric) {
        // Currency stays Currency, dates stay dates, decimals stay decimal
      } else {
        t = MakeType(ColumnType::Double);
      }
      if (IsExact(x.type)) {
        if (t.type == ColumnType::Numeric) t = ComputedDecimal();
        return {(EqualsIgnoreCase(name, "SUM") ? u"jet_exact_sum(" : u"jet_exact_avg(") + x.sql + u")", t};
      }
      return {(EqualsIgnoreCase(name, "SUM") ? u"sum(" : u"avg(") + x.sql + u")", t};
    }
    if (EqualsIgnoreCase(name, "MIN") || EqualsIgnoreCase(name, "MAX")) {
      const std::u16string collate = IsTextType(xt) ? u" COLLATE JET" : u"";
      return {(EqualsIgnoreCase(name, "MIN") ? u"min(" : u"max(") + x.sql + collate + u")", t};
    }
    if (EqualsIgnoreCase(name, "FIRST") || EqualsIgnoreCase(name, "LAST"))
      return {u"jet_" + Lower(name) + u"(" + x.sql + u")", t};
    return {u"jet_" + Lower(name) + u"(" + x.sql + u")", MakeType(ColumnType::Double)};
  }
};

Binder::Binder(SchemaSource& schema) : impl_(std::make_unique<Impl>(schema)) {}
Binder::~Binder() = default;

BoundSelect Binder::bindSelect(const Select& select) { return impl_->select(select); }

std::u16string Binder::openScope(const std::vector<TableRefPtr>& from) {
  impl_->scopes.emplace_back();
  return impl_->fromList(from);
}

void Binder::openEmptyScope() { impl_->scopes.emplace_back(); }
void Binder::closeScope() { impl_->scopes.pop_back(); }
Bound Binder::bindExpression(const Expr& expr) { return impl_->expression(expr); }

Binder::Target Binder::bindTarget(const Expr& column) {
  if (column.kind != ExprKind::Column) throw SqlError("Expected a column name to set");
  auto r = impl_->resolve(column);
  if (!r.source || !r.source->table || r.scope + 1 != impl_->scopes.size())
    throw SqlError("Cannot set '" + Utf8(column.column) + "': it is not a column of a table");
  return {r.source->table, r.column, QuoteName(r.source->alias) + u".rowid"};
}

Binder::Target Binder::bindTable(std::u16string_view name) {
  const auto& sources = impl_->scopes.back().sources;
  const Source* found = nullptr;
  if (name.empty()) {
    if (sources.size() != 1) throw SqlError("Name the table to delete from: DELETE t.* FROM ...");
    found = &sources.front();
  } else {
    for (const auto& s : sources)
      if (SameName(s.alias, name) || (s.table && SameName(s.table->name, name))) found = &s;
    if (!found) throw SqlError("Unknown table or alias '" + Utf8(name) + "'");
  }
  if (!found->table) throw SqlError("Cannot change rows of '" + Utf8(found->alias) + "': it is not a table");
  return {found->table, -1, QuoteName(found->alias) + u".rowid"};
}

}  // namespace jet::sql
