#pragma once
// The parsed form of a Jet SQL statement, before names are bound.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "jet/value.h"

namespace jet::sql {

struct Expr;
struct Select;
struct TableRef;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<Select>;
using TableRefPtr = std::unique_ptr<TableRef>;

enum class ExprKind {
  Literal,         // literal: Null, bool, int32, double, DateTime or text
  Column,          // [table.]column
  Unary,           // op: "-", "+", "NOT"
  Binary,          // op: "+", "-", "*", "/", "\\", "MOD", "^", "&", "=", "<>", "<", "<=", ">",
                   //     ">=", "AND", "OR", "XOR", "EQV", "IMP"
  Like,            // args[0] Like args[1]
  Between,         // args[0] Between args[1] And args[2]
  InList,          // args[0] In (args[1..])
  InSelect,        // args[0] In (select)
  IsNull,          // args[0] Is Null
  Exists,          // Exists (select)
  Quantified,      // args[0] op Any|All (select)
  Subquery,        // (select) as a value
  Call,            // name(args); Count(*) has `star`
};

struct Expr {
  ExprKind kind = ExprKind::Literal;
  std::size_t offset = 0;        // where it starts in the statement
  std::size_t end = 0;           // one past its last character
  std::u16string op;             // operator (upper case) or function name (as written)
  std::u16string table, column;  // Column
  Value literal;                 // Literal
  std::vector<ExprPtr> args;
  SelectPtr select;              // InSelect, Exists, Quantified, Subquery
  bool negated = false;          // Not Like / Not Between / Not In / Is Not Null / Not Exists
  bool all = false;              // Quantified: All (else Any/Some)
  bool star = false;             // Count(*)
};

enum class JoinType { Inner, Left, Right, Cross };

struct TableRef {
  enum class Kind { Named, Subquery, Join } kind = Kind::Named;
  std::size_t offset = 0;
  std::u16string name;   // Named
  std::u16string alias;  // Named, Subquery
  SelectPtr select;      // Subquery
  JoinType join = JoinType::Inner;
  TableRefPtr left, right;
  ExprPtr on;
};

struct SelectItem {
  ExprPtr expr;              // null for * and t.*
  std::u16string alias;
  std::u16string starTable;  // t.*: "t"; *: empty
  std::size_t offset = 0;
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

struct SelectCore {
  bool distinct = false;
  std::optional<double> top;
  bool topPercent = false;
  std::vector<SelectItem> items;
  std::optional<std::u16string> into;
  std::vector<TableRefPtr> from;  // comma-separated sources
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
};

struct Select {
  std::vector<SelectCore> cores;  // UNION members
  std::vector<bool> unionAll;     // between cores[i] and cores[i+1]
  std::vector<OrderItem> orderBy;
};

// --- changes ---
struct Insert {
  std::u16string table;
  std::vector<std::u16string> columns;  // empty: all, in table order
  std::vector<std::vector<ExprPtr>> values;
  SelectPtr select;
};

struct Assignment {
  ExprPtr column;  // a Column expression
  ExprPtr value;
};

struct Update {
  std::vector<TableRefPtr> from;
  std::vector<Assignment> assignments;
  ExprPtr where;
};

struct Delete {
  std::u16string target;  // DELETE t.* FROM ... : "t"; empty when the source is one table
  std::vector<TableRefPtr> from;
  ExprPtr where;
};

// --- definitions ---
struct ConstraintDef {
  enum class Kind { PrimaryKey, Unique, ForeignKey, NotNull } kind = Kind::PrimaryKey;
  std::u16string name;
  std::vector<std::u16string> columns;
  std::u16string referencedTable;
  std::vector<std::u16string> referencedColumns;
  bool cascadeUpdates = false, cascadeDeletes = false, deleteSetsNull = false;  // ON UPDATE / ON DELETE
};

struct ColumnDefSql {
  std::u16string name;
  std::u16string typeName;  // as written, e.g. "TEXT", "DECIMAL"
  std::vector<int> typeArgs;
  std::size_t typeOffset = 0;
  bool notNull = false;
  std::optional<std::u16string> defaultText;  // expression text as written
  std::vector<ConstraintDef> constraints;     // column constraints (columns left empty)
};

struct CreateTable {
  std::u16string name;
  std::vector<ColumnDefSql> columns;
  std::vector<ConstraintDef> constraints;
};

struct DropTable {
  std::u16string name;
};

struct AlterTable {
  enum class Action { AddColumn, DropColumn, AddConstraint, DropConstraint } action = Action::AddColumn;
  std::u16string table;
  ColumnDefSql column;          // AddColumn
  ConstraintDef constraint;     // AddConstraint
  std::u16string name;          // DropColumn, DropConstraint
};

struct CreateIndex {
  std::u16string name, table;
  std::vector<std::pair<std::u16string, bool>> columns;  // (column, ascending)
  bool unique = false, primary = false, disallowNull = false, ignoreNull = false;
};

struct DropIndex {
  std::u16string name, table;
};

struct Parameter {
  std::u16string name, typeName;
};

struct Statement {
  std::vector<Parameter> parameters;
  std::variant<SelectPtr, Insert, Update, Delete, CreateTable, DropTable, AlterTable,
               CreateIndex, DropIndex>
      body;
};

}  // namespace jet::sql
