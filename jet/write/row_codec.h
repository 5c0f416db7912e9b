#pragma once
// Rows of a table as bytes (Jet 4): column count, fixed part, variable part, the
// variable offsets table (reversed, end-of-data first), its count, and the null mask
// (one bit per column number, 1 = present; Yes/No values live in the mask).
#include <optional>
#include <span>
#include <vector>

#include "jet/value.h"
#include "jet/write/bytes.h"
#include "jet/write/table_layout.h"

namespace jet::write {

class LongValues;

// Checks and converts `value` to the column's own alternative (numbers between
// number types, text to text...). ConstraintError names the column when it cannot.
Value CoerceToColumn(const LayoutColumn& column, Value value);

// Encodes a row; `values` are in `layout.columns` order and already coerced. Long
// values are written through `longValues`, but for a column whose `kept` field is
// given (in `layout.columns` order; fewer or none) that stored field is used as it is.
ByteVec EncodeRow(const TableLayout& layout, std::span<const Value> values, LongValues& longValues,
                  std::span<const std::optional<ByteVec>> kept = {});

// Decodes a row, in `layout.columns` order. Error when damaged.
std::vector<Value> DecodeRow(const TableLayout& layout, std::span<const std::uint8_t> row,
                             const LongValues& longValues);

// The long-value fields of a stored row (to free them when the row goes).
std::vector<ByteVec> LongValueFields(const TableLayout& layout, std::span<const std::uint8_t> row);
// The same by column, in `layout.columns` order (none for other columns and absent values).
std::vector<std::optional<ByteVec>> LongValueFieldsByColumn(const TableLayout& layout, std::span<const std::uint8_t> row);

std::u16string DecodeText(std::span<const std::uint8_t> bytes);
ByteVec EncodeText(std::u16string_view text, bool compress);

}  // namespace jet::write
