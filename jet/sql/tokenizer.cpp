#include "jet/sql/tokenizer.h"

#include "jet/sql/sql_error.h"

namespace jet::sql {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsNameStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}

bool IsNameChar(char16_t c) { return IsNameStart(c) || IsDigit(c) || c == u'$'; }

bool IsSpace(char16_t c) { return c <= u' ' || c == 0xA0; }

// Reads a literal closed by `quote`, where a doubled quote stands for one.
std::size_t ReadQuoted(std::u16string_view sql, std::size_t start, char16_t quote,
                       std::u16string& out) {
  std::size_t i = start + 1;
  for (;;) {
    if (i >= sql.size()) ThrowSyntaxError(sql, start, "unterminated text literal");
    if (sql[i] == quote) {
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      return i + 1;
    }
    out += sql[i++];
  }
}

std::size_t ReadNumber(std::u16string_view sql, std::size_t i) {
  while (i < sql.size() && IsDigit(sql[i])) ++i;
  if (i < sql.size() && sql[i] == u'.') {
    ++i;
    while (i < sql.size() && IsDigit(sql[i])) ++i;
  }
  if (i < sql.size() && (sql[i] == u'e' || sql[i] == u'E')) {
    std::size_t j = i + 1;
    if (j < sql.size() && (sql[j] == u'+' || sql[j] == u'-')) ++j;
    if (j < sql.size() && IsDigit(sql[j])) {
      i = j;
      while (i < sql.size() && IsDigit(sql[i])) ++i;
    }
  }
  return i;
}

}  // namespace

bool EqualsIgnoreCase(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i];
    char y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != static_cast<char16_t>(y)) return false;
  }
  return true;
}

std::vector<Token> Tokenize(std::u16string_view sql) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char16_t c = sql[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    Token t;
    t.offset = i;
    std::size_t end = i + 1;
    if (c == u'[') {
      t.kind = TokenKind::QuotedName;
      end = sql.find(u']', i + 1);
      if (end == std::u16string_view::npos) ThrowSyntaxError(sql, i, "missing ']'");
      t.text = std::u16string(sql.substr(i + 1, end - i - 1));
      ++end;
    } else if (c == u'`') {
      t.kind = TokenKind::QuotedName;
      end = sql.find(u'`', i + 1);
      if (end == std::u16string_view::npos) ThrowSyntaxError(sql, i, "missing '`'");
      t.text = std::u16string(sql.substr(i + 1, end - i - 1));
      ++end;
    } else if (c == u'\'' || c == u'"') {
      t.kind = TokenKind::String;
      end = ReadQuoted(sql, i, c, t.text);
    } else if (c == u'#') {
      t.kind = TokenKind::Date;
      end = sql.find(u'#', i + 1);
      if (end == std::u16string_view::npos) ThrowSyntaxError(sql, i, "unterminated date literal");
      t.text = std::u16string(sql.substr(i + 1, end - i - 1));
      ++end;
    } else if (IsDigit(c) || (c == u'.' && i + 1 < sql.size() && IsDigit(sql[i + 1]))) {
      t.kind = TokenKind::Number;
      end = ReadNumber(sql, i);
      t.text = std::u16string(sql.substr(i, end - i));
    } else if (c == u'&' && i + 1 < sql.size() && (sql[i + 1] == u'H' || sql[i + 1] == u'h') &&
               i + 2 < sql.size() && std::u16string_view(u"0123456789abcdefABCDEF").find(sql[i + 2]) != std::u16string_view::npos) {
      // &H1F: a hexadecimal number
      t.kind = TokenKind::Number;
      end = i + 2;
      while (end < sql.size() && std::u16string_view(u"0123456789abcdefABCDEF").find(sql[end]) != std::u16string_view::npos) ++end;
      t.text = std::u16string(sql.substr(i, end - i));
    } else if (IsNameStart(c)) {
      t.kind = TokenKind::Name;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      t.text = std::u16string(sql.substr(i, end - i));
    } else {
      t.kind = TokenKind::Symbol;
      const std::u16string_view two = sql.substr(i, 2);
      if (two == u"<>" || two == u"<=" || two == u">=" || two == u"!=") {
        end = i + 2;
      } else if (std::u16string_view(u"=<>+-*/\\^&(),.;!?").find(c) == std::u16string_view::npos) {
        ThrowSyntaxError(sql, i, "unexpected character");
      }
      t.text = std::u16string(sql.substr(i, end - i));
    }
    t.length = end - i;
    tokens.push_back(std::move(t));
    i = end;
  }
  Token endToken;
  endToken.offset = sql.size();
  tokens.push_back(endToken);
  return tokens;
}

}  // namespace jet::sql
