#pragma once
// CREATE TABLE / ALTER TABLE / CREATE INDEX pieces as storage-engine definitions: Jet type
// names (TEXT(n) CHAR VARCHAR MEMO BYTE SHORT LONG INTEGER SINGLE DOUBLE CURRENCY
// DATETIME BIT COUNTER GUID BINARY LONGBINARY DECIMAL(p,s) ...) and constraints.
#include <string_view>
#include <vector>

#include "jet/database.h"
#include "jet/sql/ast.h"

namespace jet::sql {

// Throws SqlError naming the type (with its position in `sql`) when it is unknown.
NewColumn MakeNewColumn(const ColumnDefSql& column, std::u16string_view sql);

// The index a PRIMARY KEY or UNIQUE constraint makes on `table`.
NewIndex MakeConstraintIndex(const ConstraintDef& constraint, std::u16string_view table);

// The relationship a FOREIGN KEY makes; referenced columns default to the primary key
// of the referenced table.
NewRelationship MakeRelationship(const ConstraintDef& constraint, std::u16string_view table,
                                  const Database& database);

NewIndex MakeNewIndex(const CreateIndex& statement);

// The whole table of a CREATE TABLE with its indexes, and the relationships to add after.
NewTable MakeNewTable(const CreateTable& statement, std::u16string_view sql,
                        std::vector<ConstraintDef>& foreignKeys);

}  // namespace jet::sql
