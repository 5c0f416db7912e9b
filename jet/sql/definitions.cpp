/*
 * Turns parsed column, constraint and index definitions into the structures the storage engine
 * creates tables from. MakeNewTable drives the work for a whole table: it converts each column,
 * turns key and unique constraints into indexes, and hands foreign keys back to its caller instead
 * of converting them. They wait because MakeRelationship may have to look up the referenced
 * table's primary key in the database, which for a self-reference exists only once the table is
 * made. Nothing here writes to the database, and bad definitions are reported by throwing.
 */
#include "jet/sql/definitions.h"

#include "jet/sql/sql_error.h"
#include "jet/sql/text_compare.h"
#include "jet/sql/tokenizer.h"

namespace jet::sql {
namespace {

bool Is(std::u16string_view name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (EqualsIgnoreCase(name, n)) return true;
  return false;
}

// The separator goes in only once something has been written, so the columns A and B give "A_B", a
// single column gives its own name, and no columns give an empty text.
std::u16string JoinNames(const std::vector<std::u16string>& names) {
  std::u16string r;
  for (const auto& n : names) r += (r.empty() ? u"" : u"_") + n;
  return r;
}

}  // namespace

NewColumn MakeNewColumn(const ColumnDefSql& c, std::u16string_view sql) {
  NewColumn s;
  s.name = c.name;
  const auto& t = c.typeName;
  // Type arguments are optional by position: DECIMAL(10) yields 10 for the first and the fallback
  // 0 for the second, so the column gets ten digits and no decimal places.
  const auto arg = [&](std::size_t i, int fallback) { return i < c.typeArgs.size() ? c.typeArgs[i] : fallback; };
  if (Is(t, {"TEXT", "CHAR", "VARCHAR", "CHARACTER", "NCHAR", "NVARCHAR", "STRING", "ALPHANUMERIC", "NATIONAL"})) {
    s.type = ColumnType::Text;
    // CHAR(n) is kept at its full size; a bare CHAR stays the variable Text(255).
    s.fixedLength = Is(t, {"CHAR", "CHARACTER", "NCHAR"}) && !c.typeArgs.empty();
    s.textChars = arg(0, 255);
    if (s.textChars < 1 || s.textChars > 255) ThrowSyntaxError(sql, c.typeOffset, "a text size must be from 1 to 255");
  } else if (Is(t, {"MEMO", "LONGTEXT", "LONGCHAR", "NOTE", "NTEXT"})) {
    s.type = ColumnType::Memo;
  } else if (Is(t, {"BYTE", "TINYINT", "INTEGER1"})) {
    s.type = ColumnType::Byte;
  } else if (Is(t, {"SHORT", "SMALLINT", "INTEGER2"})) {
    s.type = ColumnType::Integer;
  } else if (Is(t, {"LONG", "INTEGER", "INT", "INTEGER4"})) {
    s.type = ColumnType::Long;
  } else if (Is(t, {"BIGINT"})) {
    s.type = ColumnType::BigInt;  // Large Number: Access 2016 files and later
  } else if (Is(t, {"SINGLE", "REAL", "FLOAT4", "IEEESINGLE"})) {
    s.type = ColumnType::Single;
  } else if (Is(t, {"DOUBLE", "FLOAT", "FLOAT8", "IEEEDOUBLE", "NUMBER"})) {
    s.type = ColumnType::Double;
  } else if (Is(t, {"CURRENCY", "MONEY"})) {
    s.type = ColumnType::Currency;
  } else if (Is(t, {"DATETIME", "DATE", "TIME", "TIMESTAMP"})) {
    s.type = ColumnType::DateTime;
  } else if (Is(t, {"BIT", "YESNO", "LOGICAL", "LOGICAL1", "BOOLEAN"})) {
    s.type = ColumnType::Boolean;
  } else if (Is(t, {"COUNTER", "AUTOINCREMENT", "IDENTITY"})) {
    s.type = ColumnType::Long;
    s.autoNumber = true;
  } else if (Is(t, {"GUID", "UNIQUEIDENTIFIER"})) {
    s.type = ColumnType::GUID;
  } else if (Is(t, {"BINARY", "VARBINARY"})) {
    s.type = ColumnType::Binary;
    // Unlike a bare CHAR, a bare BINARY is fixed as well, at the default size of 255; only
    // VARBINARY varies in length.
    s.fixedLength = Is(t, {"BINARY"});
    s.textChars = arg(0, 255);
    if (s.textChars < 1 || s.textChars > 255) ThrowSyntaxError(sql, c.typeOffset, "a binary size must be from 1 to 255");
  } else if (Is(t, {"LONGBINARY", "OLEOBJECT", "GENERAL", "IMAGE"})) {
    s.type = ColumnType::OLE;
  } else if (Is(t, {"DECIMAL", "NUMERIC", "DEC"})) {
    s.type = ColumnType::Numeric;
    s.precision = static_cast<std::uint8_t>(arg(0, 18));
    s.scale = static_cast<std::uint8_t>(arg(1, 0));
    // The check reads the parsed arguments and not the stored bytes, because the casts above wrap:
    // a precision of 260 would be stored as 4 and look valid.
    if (arg(0, 18) < 1 || arg(0, 18) > 28 || arg(1, 0) < 0 || arg(1, 0) > arg(0, 18))
      ThrowSyntaxError(sql, c.typeOffset, "DECIMAL needs a precision from 1 to 28 and a scale from 0 to the precision");
  } else {
    ThrowSyntaxError(sql, c.typeOffset, "unknown column type '" + Utf8(t) + "'");
  }
  if (c.notNull) s.required = true;
  s.defaultValue = c.defaultText;
  // A column written as PRIMARY KEY becomes required just like one written NOT NULL. UNIQUE alone
  // leaves it optional.
  for (const auto& k : c.constraints) {
    if (k.kind == ConstraintDef::Kind::PrimaryKey || k.kind == ConstraintDef::Kind::NotNull) s.required = true;
  }
  return s;
}

// Whatever is not a primary key comes out as a plain unique index, so callers must send foreign
// keys to MakeRelationship instead.
NewIndex MakeConstraintIndex(const ConstraintDef& k, std::u16string_view table) {
  NewIndex index;
  for (const auto& c : k.columns) index.columns.emplace_back(c, true);
  if (k.kind == ConstraintDef::Kind::PrimaryKey) {
    index.name = k.name.empty() ? u"PrimaryKey" : k.name;
    index.primaryKey = true;
    index.unique = true;
    index.required = true;
  } else {
    index.name = k.name.empty() ? JoinNames(k.columns) : k.name;
    index.unique = true;
  }
  (void)table;
  return index;
}

// Pairs the constraint's columns with the referenced ones by position. An unnamed relationship is
// called after the referenced table followed by the referencing one: Orders pointing at Customers
// gives "CustomersOrders".
NewRelationship MakeRelationship(const ConstraintDef& k, std::u16string_view table, const Database& database) {
  NewRelationship r;
  r.table = std::u16string(table);
  r.referencedTable = k.referencedTable;
  r.name = k.name.empty() ? k.referencedTable + std::u16string(table) : k.name;
  std::vector<std::u16string> referenced = k.referencedColumns;
  if (referenced.empty()) {
    // Without named columns the primary key index supplies them, in the order of that index. Its
    // entries hold column numbers, which must be mapped to positions before a name can be read.
    auto def = database.table(k.referencedTable);
    for (const auto& index : def->indexes) {
      if (!index.primaryKey) continue;
      for (const auto& ic : index.columns) referenced.push_back(def->columns[def->columnIndexByNumber(ic.columnNumber)].name);
    }
    if (referenced.empty()) throw SqlError("Table '" + Utf8(k.referencedTable) + "' has no primary key to reference", text::ErrorKind::NoUniqueIndex, Utf8(k.referencedTable));
  }
  // This also catches a defaulted reference, such as one column pointing at a table whose primary
  // key has two. It must come before the loop below, which indexes both lists with one counter.
  if (referenced.size() != k.columns.size())
    throw SqlError("FOREIGN KEY names " + std::to_string(k.columns.size()) + " columns but REFERENCES " + std::to_string(referenced.size()), text::ErrorKind::RelationshipInvalid);
  for (std::size_t i = 0; i < referenced.size(); ++i) r.columns.emplace_back(k.columns[i], referenced[i]);
  r.cascadeUpdates = k.cascadeUpdates;
  r.cascadeDeletes = k.cascadeDeletes;
  r.cascadeNull = k.deleteSetsNull;
  return r;
}

// A primary index is made unique and required even when the statement does not say so, matching
// what MakeConstraintIndex does for a PRIMARY KEY constraint.
NewIndex MakeNewIndex(const CreateIndex& s) {
  NewIndex index;
  index.name = s.name;
  index.columns = s.columns;
  index.primaryKey = s.primary;
  index.unique = s.unique || s.primary;
  index.required = s.disallowNull || s.primary;
  index.ignoreNulls = s.ignoreNull;
  return index;
}

NewTable MakeNewTable(const CreateTable& ct, std::u16string_view sql, std::vector<ConstraintDef>& foreignKeys) {
  NewTable definition;
  definition.name = ct.name;
  if (ct.columns.empty()) throw SqlError("CREATE TABLE needs at least one column", text::ErrorKind::NoColumns, Utf8(ct.name));
  for (const auto& c : ct.columns) {
    // Only the columns accepted so far are compared, ignoring case, so "Id" followed by "ID" is
    // refused at the second one.
    for (const auto& other : definition.columns)
      if (CompareNoCase(other.name, c.name) == 0) throw SqlError("Column '" + Utf8(c.name) + "' is defined twice", text::ErrorKind::DuplicateColumn, Utf8(c.name));
    definition.columns.push_back(MakeNewColumn(c, sql));
    // Taken by value because a constraint written on a column gets that column filled in as its
    // only one. NOT NULL makes no index; MakeNewColumn has already turned it into the required
    // flag.
    for (ConstraintDef k : c.constraints) {
      k.columns = {c.name};
      if (k.kind == ConstraintDef::Kind::ForeignKey) foreignKeys.push_back(std::move(k));
      else if (k.kind != ConstraintDef::Kind::NotNull) definition.indexes.push_back(MakeConstraintIndex(k, ct.name));
    }
  }
  // Constraints written on the table name their columns themselves, so each name must match a
  // column built above. A primary key also marks its columns required here, since MakeNewColumn
  // saw only the constraints attached to the column.
  for (const auto& k : ct.constraints) {
    for (const auto& name : k.columns) {
      bool known = false;
      for (auto& col : definition.columns) {
        if (CompareNoCase(col.name, name) != 0) continue;
        known = true;
        if (k.kind == ConstraintDef::Kind::PrimaryKey) col.required = true;
      }
      if (!known) throw SqlError("Constraint names unknown column '" + Utf8(name) + "'", text::ErrorKind::UnknownColumn, Utf8(name));
    }
    if (k.kind == ConstraintDef::Kind::ForeignKey) foreignKeys.push_back(k);
    else definition.indexes.push_back(MakeConstraintIndex(k, ct.name));
  }
  // Counted after both passes, because a primary key can come from a column or from a table
  // constraint: one of each gives 2 and is refused.
  int primaryKeys = 0;
  for (const auto& index : definition.indexes) primaryKeys += index.primaryKey ? 1 : 0;
  if (primaryKeys > 1) throw SqlError("A table can have only one primary key", text::ErrorKind::TwoPrimaryKeys, Utf8(ct.name));
  return definition;
}

}  // namespace jet::sql
