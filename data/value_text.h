#pragma once
// Reading a user's text as a value of a column type (the grid's cell editor). The text
// forms of values are FormatValueAnsi/FormatValueUnicode in data/field.h.
#include <cstdint>
#include <string_view>

#include "jet/value.h"

namespace data {

// Converts `text` to a value of `type`; an empty (or blank) text is null. Accepts the
// forms FormatValueUnicode writes, a decimal comma, ISO dates ("yyyy-mm-dd hh:nn:ss"),
// "Да"/"Нет", "Yes"/"No", "1"/"0" for Yes/No. Throws EDatabaseError naming the type when
// the text does not convert. `scale` is the Decimal column's scale.
jet::Value ParseValue(std::u16string_view text, jet::ColumnType type, std::uint8_t precision = 18,
                      std::uint8_t scale = 0);

}  // namespace data
