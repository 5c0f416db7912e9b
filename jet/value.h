#pragma once
// One cell of a Jet table or query result. The alternatives follow the Jet 4 column
// types; Text and Memo hold UTF-16 (Jet keeps text as UCS-2), Binary and OLE raw bytes.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

// Jet 4 column type codes as stored in a table definition.
enum class ColumnType : std::uint8_t {
  Boolean = 0x01,   // Yes/No, kept in the null mask
  Byte = 0x02,
  Integer = 0x03,   // 16-bit
  Long = 0x04,      // 32-bit
  Currency = 0x05,  // 64-bit, scaled by 10 000
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,  // OLE automation date (days since 1899-12-30)
  Binary = 0x09,
  Text = 0x0A,
  OLE = 0x0B,
  Memo = 0x0C,
  GUID = 0x0F,      // Replication ID
  Numeric = 0x10,   // Decimal: precision, scale, 128-bit magnitude
  // ACE (Access 2007 and later) only:
  Complex = 0x12,   // attachment, multi-value or version history: a key into a hidden table,
                    // read as the text of its values
  BigInt = 0x13,    // Large Number, 64-bit; read as a Numeric of scale 0
  ExtendedDateTime = 0x14,  // Date/Time Extended: 42 bytes of digits; read as ISO text
};

// Name used by the dump form and tests: Boolean Byte Integer Long Currency Single Double
// DateTime Binary Text OLE Memo GUID Numeric Complex BigInt DateTimeExtended.
const char* ColumnTypeName(ColumnType type);

struct Currency {
  std::int64_t scaled = 0;  // value * 10 000
  friend bool operator==(const Currency&, const Currency&) = default;
};

struct DateTime {
  double days = 0;  // OLE automation date
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct Guid {
  std::array<std::uint8_t, 16> bytes{};  // as stored (Data1..3 little-endian)
  friend bool operator==(const Guid&, const Guid&) = default;
};

struct Numeric {
  unsigned __int128 magnitude = 0;
  bool negative = false;
  std::uint8_t precision = 18;
  std::uint8_t scale = 0;
  friend bool operator==(const Numeric&, const Numeric&) = default;
};

using Bytes = std::vector<std::uint8_t>;

// std::monostate is SQL NULL.
using Value = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::int32_t,
                           Currency, float, double, DateTime, std::u16string, Bytes, Guid,
                           Numeric>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Text forms shared by the dump, the SQL engine and the data layer.
std::string FormatCurrency(Currency c);        // plain decimal, no trailing zeros: "12.5", "-3"
std::string FormatNumeric(const Numeric& n);   // plain decimal, no trailing zeros
std::string FormatGuid(const Guid& g);         // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
// Calendar parts of an OLE date (negative days count back from 1899-12-30, time part
// taken by absolute value as Jet does).
struct CivilTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
CivilTime ToCivil(DateTime d);
DateTime FromCivil(const CivilTime& c);
std::string FormatIsoDateTime(DateTime d);     // yyyy-mm-dd hh:nn:ss
// A Date/Time Extended value (days since 0001-01-01, time of day in 100 ns units) as
// "yyyy-mm-dd hh:nn:ss" with ".fffffff" (trailing zeros dropped) when it has a fraction.
std::string FormatExtendedDateTime(std::int64_t daysSince0001, std::int64_t ticksOfDay);
void AppendIsoDateTime(std::string& out, DateTime d);

}  // namespace jet
