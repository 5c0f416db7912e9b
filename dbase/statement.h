#pragma once
// The two statements the driver runs, parsed from Windows-1251 text:
//   CREATE TABLE <name> (<column> <type>, ...)
//   INSERT INTO <name> [(<column>, ...)] VALUES (<value>, ...)
// Keywords in any letter case, any whitespace (CR LF included) between tokens, an
// optional ';' at the end. Names are bare words or quoted with "", [] or ``. Column
// types: CHAR/VARCHAR/TEXT [(n)], DATE, BIT/LOGICAL, INTEGER/INT/LONG/SMALLINT,
// FLOAT/DOUBLE/REAL. Values: 'text' ('' inside is one quote), bare numbers,
// True/False, NULL.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dbase/tokenizer.h"

namespace dbase {

enum class ColumnType { Char, Date, Bit, Integer, Float };

struct ColumnDefinition {
  std::string name;  // Windows-1251, as written (quotes undone)
  ColumnType type = ColumnType::Char;
  int width = 0;     // CHAR(n); 0 = the default width
};

struct CreateTable {
  std::string table;
  std::vector<ColumnDefinition> columns;
};

struct Value {
  enum class Kind { Text, Number, Boolean, Null };
  Kind kind = Kind::Null;
  Token token;           // the literal as written (for Text: between the quotes)
  bool boolean = false;  // for Boolean
};

struct Insert {
  std::string table;
  std::vector<Token> columns;        // empty: every column in table order
  std::string_view columnListText;   // the text between the column list's parentheses
  std::vector<Value> values;
};

using Statement = std::variant<CreateTable, Insert>;

// Throws dbase::Error naming what was expected and where.
Statement ParseStatement(std::string_view sql);

}  // namespace dbase
