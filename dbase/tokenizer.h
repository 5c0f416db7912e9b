#pragma once
// Splits a statement (Windows-1251 text) into tokens. Any run of codes 0..32 separates
// tokens. Words are runs of anything else up to a separator or punctuation, so bare
// numbers ("-12.5e3"), keywords and bare file names ("my_file.dbf") are all words.
#include <string_view>

namespace dbase {

enum class TokenKind {
  Word,          // keyword, bare name, number, True/False/NULL
  QuotedName,    // "name", [name] or `name`; text is the name with doubled quotes undone later
  String,        // 'text'; text is between the quotes, '' not yet undone
  OpenParen,
  CloseParen,
  Comma,
  Semicolon,
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;     // points into the statement
  char quote = 0;            // the closing quote of a QuotedName or String
  bool hasDoubledQuote = false;
  std::size_t offset = 0;    // where the token starts in the statement
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view statement) : s_(statement) {}
  // The next token; throws dbase::Error for an unterminated quote.
  Token next();
  std::size_t position() const { return pos_; }

 private:
  Token token();
  Token quoted(TokenKind kind, char close);

  std::string_view s_;
  std::size_t pos_ = 0;
};

// The text of a QuotedName or String token with its doubled quotes undone.
std::string Unquote(const Token& token);

}  // namespace dbase
