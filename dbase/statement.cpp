#include "dbase/statement.h"

#include <optional>

#include "dbase/error.h"
#include "text/cp1251.h"
#include "text/letter_case.h"
#include "text/numbers.h"

namespace dbase {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view sql) : sql_(sql), tokens_(sql) { advance(); }

  Statement statement() {
    if (isKeyword("CREATE")) return createTable();
    if (isKeyword("INSERT")) return insert();
    fail("CREATE TABLE or INSERT INTO");
  }

 private:
  void advance() { current_ = tokens_.next(); }

  bool isKeyword(std::string_view word) const {
    return current_.kind == TokenKind::Word && text::SameText(current_.text, word);
  }

  [[noreturn]] void fail(std::string_view expected) const {
    std::string found = current_.kind == TokenKind::End ? "the end of the statement"
                                                        : "\"" + text::Cp1251ToUtf8(current_.text) + "\"";
    throw Error("cannot parse the statement: expected " + std::string(expected) + ", found " + found +
                " (at character " + std::to_string(current_.offset + 1) + ")",
                text::ErrorKind::SqlSyntax, current_.kind == TokenKind::End ? "" : text::Cp1251ToUtf8(current_.text));
  }

  void expectKeyword(std::string_view word) {
    if (!isKeyword(word)) fail(word);
    advance();
  }

  void expect(TokenKind kind, std::string_view what) {
    if (current_.kind != kind) fail(what);
    advance();
  }

  Token name(std::string_view what) {
    if (current_.kind != TokenKind::Word && current_.kind != TokenKind::QuotedName) fail(what);
    Token t = current_;
    advance();
    return t;
  }

  // After an item of a parenthesised list: true after a ",", false after the ")".
  bool listContinues() {
    if (current_.kind == TokenKind::Comma) {
      advance();
      return true;
    }
    expect(TokenKind::CloseParen, "\",\" or \")\"");
    return false;
  }

  void end() {
    if (current_.kind == TokenKind::Semicolon) advance();
    if (current_.kind != TokenKind::End) fail("the end of the statement");
  }

  CreateTable createTable() {
    advance();
    expectKeyword("TABLE");
    CreateTable create;
    create.table = Unquote(name("a table name"));
    expect(TokenKind::OpenParen, "\"(\"");
    do {
      ColumnDefinition column;
      column.name = Unquote(name("a column name"));
      column.type = columnType();
      advance();
      if (column.type == ColumnType::Char && current_.kind == TokenKind::OpenParen) {
        advance();
        if (current_.kind != TokenKind::Word) fail("a width");
        const auto width = text::StrToInt(current_.text);
        if (!width || *width < 1 || *width > 254) fail("a width from 1 to 254");
        column.width = static_cast<int>(*width);
        advance();
        expect(TokenKind::CloseParen, "\")\"");
      }
      create.columns.push_back(std::move(column));
    } while (listContinues());
    end();
    return create;
  }

  ColumnType columnType() const {
    struct Name { std::string_view word; ColumnType type; };
    static constexpr Name kTypes[] = {
        {"CHAR", ColumnType::Char},       {"VARCHAR", ColumnType::Char},   {"TEXT", ColumnType::Char},
        {"DATE", ColumnType::Date},       {"DATETIME", ColumnType::Date},  {"BIT", ColumnType::Bit},
        {"LOGICAL", ColumnType::Bit},     {"INTEGER", ColumnType::Integer}, {"INT", ColumnType::Integer},
        {"LONG", ColumnType::Integer},    {"SMALLINT", ColumnType::Integer}, {"FLOAT", ColumnType::Float},
        {"DOUBLE", ColumnType::Float},    {"REAL", ColumnType::Float},
    };
    if (current_.kind == TokenKind::Word)
      for (const auto& t : kTypes)
        if (text::SameText(current_.text, t.word)) return t.type;
    fail("a column type (CHAR, DATE, BIT, INTEGER or FLOAT)");
  }

  Insert insert() {
    advance();
    expectKeyword("INTO");
    Insert ins;
    ins.table = Unquote(name("a table name"));
    if (current_.kind == TokenKind::OpenParen) {
      const std::size_t listStart = tokens_.position();
      advance();
      for (;;) {
        ins.columns.push_back(name("a column name"));
        if (current_.kind == TokenKind::Comma) {
          advance();
          continue;
        }
        if (current_.kind != TokenKind::CloseParen) fail("\",\" or \")\"");
        ins.columnListText = sql_.substr(listStart, current_.offset - listStart);
        advance();
        break;
      }
    }
    expectKeyword("VALUES");
    expect(TokenKind::OpenParen, "\"(\"");
    do {
      ins.values.push_back(value());
    } while (listContinues());
    end();
    return ins;
  }

  Value value() {
    Value v;
    v.token = current_;
    if (current_.kind == TokenKind::String) {
      v.kind = Value::Kind::Text;
    } else if (current_.kind != TokenKind::Word) {
      fail("a value");
    } else if (text::SameText(current_.text, "NULL")) {
      v.kind = Value::Kind::Null;
    } else if (text::SameText(current_.text, "TRUE") || text::SameText(current_.text, "FALSE")) {
      v.kind = Value::Kind::Boolean;
      v.boolean = text::SameText(current_.text, "TRUE");
    } else if (IsNumber(current_.text)) {
      v.kind = Value::Kind::Number;
    } else {
      fail("a value ('text', a number, True, False or NULL)");
    }
    advance();
    return v;
  }

  // Optional sign, digits with at most one '.', at least one digit, optional exponent.
  static bool IsNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
      if (s[i] >= '0' && s[i] <= '9') digits = true;
      else if (s[i] == '.' && !point) point = true;
      else break;
    }
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
      const std::size_t exponentStart = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == exponentStart) return false;
    }
    return i == s.size();
  }

  std::string_view sql_;
  Tokenizer tokens_;
  Token current_;
};

}  // namespace

Statement ParseStatement(std::string_view sql) { return Parser(sql).statement(); }

}  // namespace dbase
