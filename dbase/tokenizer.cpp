#include "dbase/tokenizer.h"

#include <algorithm>
#include <string>

#include "dbase/error.h"

namespace dbase {
namespace {

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsPunctuation(char c) {
  switch (c) {
    case '(': case ')': case ',': case ';': case '\'': case '"': case '[': case ']': case '`':
      return true;
    default:
      return false;
  }
}

}  // namespace

Token Tokenizer::quoted(TokenKind kind, char close) {
  Token t{kind, {}, close, false};
  const std::size_t start = ++pos_;
  // A doubled closing quote stands for one; a bracketed name has no doubling.
  const bool doubling = close != ']';
  for (;;) {
    const std::size_t end = s_.find(close, pos_);
    if (end == std::string_view::npos)
      throw Error(kind == TokenKind::String ? "a text literal has no closing quote"
                                            : "a quoted name has no closing quote");
    if (doubling && end + 1 < s_.size() && s_[end + 1] == close) {
      t.hasDoubledQuote = true;
      pos_ = end + 2;
      continue;
    }
    t.text = s_.substr(start, end - start);
    pos_ = end + 1;
    return t;
  }
}

Token Tokenizer::next() {
  while (pos_ < s_.size() && IsSeparator(s_[pos_])) ++pos_;
  const std::size_t start = pos_;
  Token t = token();
  t.offset = std::min(start, s_.size());
  return t;
}

Token Tokenizer::token() {
  if (pos_ >= s_.size()) return Token{};
  const char c = s_[pos_];
  switch (c) {
    case '(': ++pos_; return Token{TokenKind::OpenParen, s_.substr(pos_ - 1, 1)};
    case ')': ++pos_; return Token{TokenKind::CloseParen, s_.substr(pos_ - 1, 1)};
    case ',': ++pos_; return Token{TokenKind::Comma, s_.substr(pos_ - 1, 1)};
    case ';': ++pos_; return Token{TokenKind::Semicolon, s_.substr(pos_ - 1, 1)};
    case '\'': return quoted(TokenKind::String, '\'');
    case '"': return quoted(TokenKind::QuotedName, '"');
    case '`': return quoted(TokenKind::QuotedName, '`');
    case '[': return quoted(TokenKind::QuotedName, ']');
    case ']': throw Error("unexpected ']'");
    default: break;
  }
  const std::size_t start = pos_;
  while (pos_ < s_.size() && !IsSeparator(s_[pos_]) && !IsPunctuation(s_[pos_])) ++pos_;
  return Token{TokenKind::Word, s_.substr(start, pos_ - start)};
}

std::string Unquote(const Token& token) {
  if (!token.hasDoubledQuote) return std::string(token.text);
  std::string out;
  out.reserve(token.text.size());
  for (std::size_t i = 0; i < token.text.size(); ++i) {
    out += token.text[i];
    if (token.text[i] == token.quote) ++i;  // skip the second of the pair
  }
  return out;
}

}  // namespace dbase
