#pragma once
// Splits Jet SQL text into tokens: names (plain or [bracketed]), 'text' and "text"
// literals, #date# literals, numbers, and operator symbols.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jet::sql {

enum class TokenKind { Name, QuotedName, String, Number, Date, Symbol, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::u16string text;     // names and literals without their quotes; symbols as written
  std::size_t offset = 0;  // first character in the statement
  std::size_t length = 0;  // characters in the statement
};

// Throws SqlError (with position) on an unterminated literal or a stray character.
std::vector<Token> Tokenize(std::u16string_view sql);

// ASCII case-insensitive equality (keywords, function names).
bool EqualsIgnoreCase(std::u16string_view a, std::string_view b);

}  // namespace jet::sql
