#pragma once
// Jet values in SQLite and back. In SQLite: Yes/No is -1 or 0, Byte/Integer/Long are
// integers, Single/Double and dates (OLE day numbers) are reals, Currency and Decimal
// are exact Decimal keys (blobs, see decimal.h), texts are texts, Binary/OLE are
// blobs, GUIDs are their {...} text.
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "jet/sql/decimal.h"
#include "jet/sql/types.h"
#include "jet/value.h"

namespace jet::sql {

// Sets a function or virtual table result from a Jet value.
void SetResult(sqlite3_context* context, const Value& value);

// Jet's text of a number: whole numbers plainly, others with up to 15 significant
// digits ("0.3", "1.5E+20").
std::u16string NumberToText(double value);
std::u16string SingleToText(float value);

// The Jet text of an SQLite value (numbers as above, blobs as bytes); nullopt for null.
std::optional<std::u16string> ValueText(sqlite3_value* value);
// A number from an SQLite value: numbers as they are, numeric texts parsed; nullopt for
// null or a text that is no number.
std::optional<double> ValueNumber(sqlite3_value* value);
// Is the value a text that reads as a number?
std::optional<double> ParseNumber(std::u16string_view text);

// An SQLite value as an exact number: Decimal keys as they are, integers exactly,
// reals by their 15 digits, numeric texts exactly; nullopt for null, blobs and texts
// that are no number. Throws DecimalOverflow for a number beyond Decimal's range.
std::optional<Decimal> ExactNumber(sqlite3_value* value);
void SetExactResult(sqlite3_context* context, const Decimal& value);

// Converts an SQLite value to a Jet value of `type` (null stays null). A Decimal
// type with precision 0 is a computed value: it keeps its own places; otherwise the
// value must fit the precision ("Overflow" naming `what`), extra places are cut off. Throws SqlError
// "Type mismatch" naming `what` when the value cannot be that type.
Value ToJetValue(sqlite3_value* value, const TypeInfo& type, std::u16string_view what);

// Banker's rounding as Jet does for CInt, CLng, Round and integer columns.
double RoundHalfEven(double value, int digits = 0);

double NumericToDouble(const Numeric& n);

}  // namespace jet::sql
