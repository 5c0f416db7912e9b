#pragma once
// Values of the column kinds ACE files (Access 2007 and later) add, as the writer checks
// them: Large Number, Date/Time Extended (jet/extended_date_time.h) and Decimal results
// of calculated columns (their stored form: jet/calculated_value.h); `jet/format/row`
// puts them into rows.
#include <span>

#include "jet/value.h"
#include "jet/write/bytes.h"
#include "jet/write/table_layout.h"

namespace jet::write {

// A Large Number as the reader gives it: a Numeric of scale 0.
Numeric BigIntValue(std::int64_t v);
// The 64-bit value of a Large Number column's value (a Numeric of scale 0 or a whole
// number); ConstraintError naming the column when it is none or out of range.
Value CoerceBigInt(const LayoutColumn& column, const Value& value);

// Date/Time Extended: text "yyyy-mm-dd hh:nn:ss[.fffffff]" (as read) or a Date/Time.
Value CoerceExtendedDateTime(const LayoutColumn& column, const Value& value);

// A calculated Decimal column's value: a Decimal of its own scale (at most 28 places,
// 28 digits) from a Decimal or any number.
Value CoerceCalculatedDecimal(const LayoutColumn& column, const Value& value);

}  // namespace jet::write
