#pragma once
// How large a statement and the values it makes may grow. Past these limits the engine
// stops with an error in Jet's words instead of exhausting the stack or the memory.
#include <cstddef>
#include <string_view>

namespace jet::sql {

// Characters of one statement (Jet's limit).
inline constexpr std::size_t kMaxStatementChars = 64000;
// Levels of one expression tree: every pass over an expression recurses once per level.
// (Long runs of AND, OR, +, * or & are grouped as balanced trees: ten levels for a
// thousand terms.)
inline constexpr int kMaxExpressionDepth = 1000;
// Parentheses, calls, subqueries and signs nested in one another: the parser recurses
// through every level of operator precedence for each.
inline constexpr int kMaxNesting = 200;
// Characters of a Memo value (1 GB as UTF-16) and so of any text a statement makes.
inline constexpr std::size_t kMaxMemoChars = 500'000'000;
// Columns of one result (Jet's limit on the fields of a recordset).
inline constexpr std::size_t kMaxResultColumns = 255;

// SqlError "Query is too complex." naming what went past the limit.
[[noreturn]] void ThrowTooComplex(std::string_view what);
// A count of characters a function is about to make, as a length; SqlError when the
// text would be longer than a Memo value may be (checked before anything is allocated).
std::size_t TextLength(double chars, std::string_view function);
// SqlError "Not enough memory" for a statement whose work did not fit in memory.
[[noreturn]] void ThrowOutOfMemory();

}  // namespace jet::sql
