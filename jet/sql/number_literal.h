#pragma once
// Numbers written in a statement, each checked for range: an out-of-range or
// unreadable number is a syntax error at its position.
#include <string_view>

#include "jet/sql/tokenizer.h"
#include "jet/value.h"

namespace jet::sql {

// A number literal: Long when it is a whole number that fits, Decimal when it has more
// digits than a Double keeps (16 to 28, no exponent), Double otherwise; &H... hex
// literals are Integer up to &HFFFF, Long up to &HFFFFFFFF.
Value NumberLiteral(std::u16string_view sql, const Token& token);

// The count of TOP n: from 0 up to 2147483647 (TOP n PERCENT: up to 100).
double TopCount(std::u16string_view sql, const Token& token, bool percent);

// A size in a column type, TEXT(n), DECIMAL(p, s): a whole number up to 65535 (its
// type decides the real limit).
int TypeSize(std::u16string_view sql, const Token& token);

}  // namespace jet::sql
