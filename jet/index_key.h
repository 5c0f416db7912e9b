#pragma once
// Index entry keys (Jet 4): per key column a flag byte (0x7F ascending, 0x80
// descending; 0x00 / 0xFF for null) and the value in a byte form whose plain byte
// order is the column's sort order. Text uses the General sort order of the file
// (jet/text_key_order.h): either edition of the Jet 4 and ACE one (jet/general_text_key.h)
// or that of Access 97 (jet/general97_text_key.h). Descending columns store the bytes
// inverted.
// Entries compare with memcmp; the row pointer follows the key in an index entry.
#include <cstdint>
#include <span>
#include <vector>

#include "jet/text_key_order.h"
#include "jet/value.h"

namespace jet {

using IndexKey = std::vector<std::uint8_t>;

// Whether keys of this column kind are made here (not for OLE, nor for the kinds ACE
// files hold that no reader knows).
bool EncodesKeysOf(ColumnType type);

// Appends the entry bytes of one key column.
void AppendIndexKeyColumn(IndexKey& out, ColumnType type, const Value& value, bool ascending,
                          TextKeyOrder textOrder = TextKeyOrder::General);

// Key of several columns (types, values and directions side by side).
IndexKey EncodeIndexKey(std::span<const ColumnType> types, std::span<const Value> values,
                        std::span<const bool> ascending, TextKeyOrder textOrder = TextKeyOrder::General);

}  // namespace jet
