#include "jet/query_text.h"

#include <algorithm>

#include "jet/database.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

// MSysQueries.Attribute values.
enum Attribute : int {
  kType = 1, kParameter = 2, kFlag = 3, kTable = 5, kColumn = 6, kJoin = 7, kWhere = 8,
  kGroupBy = 9, kHaving = 10, kOrderBy = 11,
};
// Query types (Flag of the type row).
enum QueryType : int {
  kSelect = 1, kMakeTable = 2, kAppend = 3, kUpdate = 4, kDelete = 5, kCrosstab = 6,
  kDataDefinition = 7, kPassThrough = 8, kUnion = 9,
};
// Bits of the flag row.
constexpr int kUnionDistinct = 0x02;
constexpr int kDistinct = 0x02, kOwnerAccess = 0x04, kDistinctRow = 0x08, kTop = 0x10, kPercent = 0x20;

struct QueryRow {
  int attribute = 0;
  std::u16string name1, name2, expression;
  int flag = 0;
};

template <class T>
T Field(const std::vector<Value>& row, int index) {
  if (index < 0) return T{};
  const Value& v = row[static_cast<std::size_t>(index)];
  if (const T* x = std::get_if<T>(&v)) return *x;
  return T{};
}

int IntField(const std::vector<Value>& row, int index) {
  if (index < 0) return 0;
  const Value& v = row[static_cast<std::size_t>(index)];
  if (auto* b = std::get_if<std::uint8_t>(&v)) return *b;
  if (auto* s = std::get_if<std::int16_t>(&v)) return *s;
  if (auto* l = std::get_if<std::int32_t>(&v)) return *l;
  return 0;
}

std::u16string Identifier(const std::u16string& name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c > 0x7F;
  });
  return plain ? name : u"[" + name + u"]";
}

std::u16string Join(const std::vector<std::u16string>& parts, std::u16string_view separator) {
  std::u16string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::vector<const QueryRow*> Rows(const std::vector<QueryRow>& rows, int attribute) {
  std::vector<const QueryRow*> out;
  for (const auto& r : rows)
    if (r.attribute == attribute) out.push_back(&r);
  return out;
}

std::u16string FromClause(const std::vector<QueryRow>& rows) {
  struct Item {
    std::u16string text;
    std::vector<std::u16string> names;  // tables (or aliases) inside
    bool joined = false;
  };
  std::vector<Item> items;
  for (const QueryRow* t : Rows(rows, kTable)) {
    std::u16string text = t->name1.empty() ? u"(" + t->expression + u")" : Identifier(t->name1);
    if (!t->name2.empty()) text += u" AS " + Identifier(t->name2);
    items.push_back({text, {t->name2.empty() ? t->name1 : t->name2}, false});
  }
  // Joins between the same two tables are one join with all conditions.
  struct JoinGroup {
    std::u16string left, right;
    int type;
    std::vector<std::u16string> conditions;
  };
  std::vector<JoinGroup> joins;
  for (const QueryRow* j : Rows(rows, kJoin)) {
    auto it = std::find_if(joins.begin(), joins.end(),
                           [&](const JoinGroup& g) { return g.left == j->name1 && g.right == j->name2; });
    if (it == joins.end()) joins.push_back({j->name1, j->name2, j->flag, {j->expression}});
    else it->conditions.push_back(j->expression);
  }
  auto find = [&](const std::u16string& name) {
    return std::find_if(items.begin(), items.end(), [&](const Item& i) {
      return std::find(i.names.begin(), i.names.end(), name) != i.names.end();
    });
  };
  for (const auto& g : joins) {
    auto l = find(g.left);
    auto r = find(g.right);
    if (l == items.end() || r == items.end() || l == r) continue;
    std::u16string condition = g.conditions.size() == 1 ? g.conditions[0] : u"";
    if (g.conditions.size() > 1) {
      std::vector<std::u16string> wrapped;
      for (const auto& c : g.conditions) wrapped.push_back(u"(" + c + u")");
      condition = Join(wrapped, u" AND ");
    }
    const char16_t* kind = g.type == 2 ? u" LEFT JOIN " : g.type == 3 ? u" RIGHT JOIN " : u" INNER JOIN ";
    Item merged;
    merged.text = (l->joined ? u"(" + l->text + u")" : l->text) + kind +
                  (r->joined ? u"(" + r->text + u")" : r->text) + u" ON " + condition;
    merged.names = l->names;
    merged.names.insert(merged.names.end(), r->names.begin(), r->names.end());
    merged.joined = true;
    const auto li = l - items.begin(), ri = r - items.begin();
    items[static_cast<std::size_t>(std::min(li, ri))] = std::move(merged);
    items.erase(items.begin() + std::max(li, ri));
  }
  std::vector<std::u16string> texts;
  for (const auto& i : items) texts.push_back(i.text);
  return Join(texts, u", ");
}

std::u16string Clause(const std::vector<QueryRow>& rows, int attribute, std::u16string_view keyword) {
  std::vector<std::u16string> parts;
  for (const QueryRow* r : Rows(rows, attribute)) {
    std::u16string p = r->expression;
    if (attribute == kOrderBy && (r->name1 == u"D" || r->name1 == u"d")) p += u" DESC";
    parts.push_back(p);
  }
  if (parts.empty()) return u"";
  return u"\r\n" + std::u16string(keyword) + Join(parts, u", ");
}

std::u16string ColumnList(const std::vector<QueryRow>& rows) {
  std::vector<std::u16string> parts;
  for (const QueryRow* c : Rows(rows, kColumn))
    parts.push_back(c->name1.empty() ? c->expression : c->expression + u" AS " + Identifier(c->name1));
  return parts.empty() ? u"*" : Join(parts, u", ");
}

std::u16string SelectPrefix(const std::vector<QueryRow>& rows) {
  int flags = 0;
  for (const QueryRow* f : Rows(rows, kFlag)) flags |= f->flag;
  std::u16string s = u"SELECT ";
  if (flags & kDistinct) s += u"DISTINCT ";
  else if (flags & kDistinctRow) s += u"DISTINCTROW ";
  if (flags & kTop) {
    for (const QueryRow* f : Rows(rows, kFlag))
      if (!f->name1.empty()) s += u"TOP " + f->name1 + ((flags & kPercent) ? u" PERCENT " : u" ");
  }
  return s;
}

std::u16string Parameters(const std::vector<QueryRow>& rows) {
  std::vector<std::u16string> params;
  for (const QueryRow* p : Rows(rows, kParameter)) params.push_back(Identifier(p->name1));
  return params.empty() ? u"" : u"PARAMETERS " + Join(params, u", ") + u";\r\n";
}

std::u16string Build(const std::vector<QueryRow>& rows) {
  int type = kSelect;
  std::u16string target, typeExpression;
  for (const QueryRow* t : Rows(rows, kType)) {
    type = t->flag;
    target = t->name1;
    typeExpression = t->expression;
  }
  const std::u16string from = u"\r\nFROM " + FromClause(rows);
  const std::u16string where = Clause(rows, kWhere, u"WHERE ");
  const std::u16string tail = Clause(rows, kGroupBy, u"GROUP BY ") + Clause(rows, kHaving, u"HAVING ") +
                              Clause(rows, kOrderBy, u"ORDER BY ");
  std::u16string sql = Parameters(rows);
  switch (type) {
    case kDataDefinition:
    case kPassThrough:
      return typeExpression;
    case kUnion: {
      std::vector<std::u16string> parts;
      for (const QueryRow* t : Rows(rows, kTable)) {
        std::u16string part = t->expression;
        while (!part.empty() && part.back() <= u' ') part.pop_back();
        parts.push_back(part);
      }
      int flags = 0;
      for (const QueryRow* f : Rows(rows, kFlag)) flags |= f->flag;
      return Join(parts, flags & kUnionDistinct ? u"\r\nUNION " : u"\r\nUNION ALL ") +
             Clause(rows, kOrderBy, u"ORDER BY ") + u";";
    }
    case kCrosstab: {
      // Column flags: 0 the value (TRANSFORM), 1 the column heading (PIVOT), 2 row headings.
      std::vector<std::u16string> transform, select, pivot, groups;
      for (const QueryRow* c : Rows(rows, kColumn)) {
        const std::u16string text = c->name1.empty() ? c->expression : c->expression + u" AS " + Identifier(c->name1);
        (c->flag == 0 ? transform : c->flag == 1 ? pivot : select).push_back(text);
      }
      for (const QueryRow* g : Rows(rows, kGroupBy))
        if (g->flag != 1) groups.push_back(g->expression);
      sql += u"TRANSFORM " + Join(transform, u", ") + u"\r\n" + SelectPrefix(rows) + Join(select, u", ") + from +
             where + (groups.empty() ? u"" : u"\r\nGROUP BY " + Join(groups, u", ")) +
             Clause(rows, kHaving, u"HAVING ") + Clause(rows, kOrderBy, u"ORDER BY ") + u"\r\nPIVOT " +
             Join(pivot, u", ");
      break;
    }
    case kDelete:
      sql += u"DELETE " + ColumnList(rows) + from + where;
      break;
    case kUpdate: {
      std::vector<std::u16string> sets;
      for (const QueryRow* c : Rows(rows, kColumn)) sets.push_back(c->name2 + u" = " + c->expression);
      sql += u"UPDATE " + FromClause(rows) + u" SET " + Join(sets, u", ") + where;
      break;
    }
    case kAppend: {
      std::vector<std::u16string> targets, values;
      for (const QueryRow* c : Rows(rows, kColumn)) {
        targets.push_back(c->name2.empty() ? c->name1 : c->name2);
        values.push_back(c->expression);
      }
      sql += u"INSERT INTO " + Identifier(target) + u" (" + Join(targets, u", ") + u")\r\n" +
             SelectPrefix(rows) + Join(values, u", ") + from + where + tail;
      break;
    }
    case kMakeTable:
      sql += SelectPrefix(rows) + ColumnList(rows) + u" INTO " + Identifier(target) + from + where + tail;
      break;
    default:  // select
      sql += SelectPrefix(rows) + ColumnList(rows) + from + where + tail;
      break;
  }
  int flags = 0;
  for (const QueryRow* f : Rows(rows, kFlag)) flags |= f->flag;
  if (flags & kOwnerAccess) sql += u"\r\nWITH OWNERACCESS OPTION";
  return sql + u";";
}

}  // namespace

std::u16string BuildQuerySql(const Database& db, std::u16string_view name) {
  const CatalogEntry* query = nullptr;
  const std::u16string key = FoldName(name);
  for (const auto& e : db.catalog())
    if (e.kind == ObjectKind::Query && FoldName(e.name) == key) query = &e;
  if (!query) throw Error(text::ErrorKind::UnknownQuery, "no saved query named \"" + ToUtf8(name) + "\" in the database", ToUtf8(name));
  if (!db.hasTable(u"MSysQueries")) throw Error(text::ErrorKind::Damaged, "the database has no MSysQueries table", "MSysQueries");
  const auto table = db.table(u"MSysQueries");
  const int objectId = table->columnIndex(u"ObjectId"), attribute = table->columnIndex(u"Attribute"),
            name1 = table->columnIndex(u"Name1"), name2 = table->columnIndex(u"Name2"),
            expression = table->columnIndex(u"Expression"), flag = table->columnIndex(u"Flag");
  std::vector<QueryRow> rows;
  for (auto cursor = db.scan(*table); cursor->next();) {
    const auto& row = cursor->row();
    if (IntField(row, objectId) != query->id) continue;
    rows.push_back({IntField(row, attribute), Field<std::u16string>(row, name1), Field<std::u16string>(row, name2),
                    Field<std::u16string>(row, expression), IntField(row, flag)});
  }
  return Build(rows);
}

}  // namespace jet
