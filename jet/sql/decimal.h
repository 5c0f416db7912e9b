#pragma once
// Jet's exact decimal number: a sign, a magnitude below 2^96 and 0..28 decimal places.
// Currency and Decimal values are computed with it; results that would need more
// places are rounded half to even, results too large for 96 bits are an overflow.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "jet/error.h"
#include "jet/value.h"

namespace jet::sql {

// A number too large for the type it is meant to be.
class DecimalOverflow : public jet::Error {
 public:
  using jet::Error::Error;
  explicit DecimalOverflow(const std::string& message) : jet::Error(text::ErrorKind::Overflow, message) {}
};

class Decimal {
 public:
  static constexpr int kMaxScale = 28;
  static constexpr int kMaxDigits = 28;

  Decimal() = default;
  static Decimal FromInteger(std::int64_t value);
  static Decimal FromCurrency(Currency value);
  static Decimal FromNumeric(const Numeric& value);  // throws DecimalOverflow past 96 bits
  // Jet's conversion of a Double: its 15 significant digits, exactly.
  static Decimal FromDouble(double value);
  // "-12.5", "1e3", " 7 ": nullopt when the text is no number; DecimalOverflow when it
  // is one too large for 96 bits.
  static std::optional<Decimal> FromText(std::u16string_view text);
  static std::optional<Decimal> FromText(std::string_view text);

  bool negative() const { return negative_; }
  int scale() const { return scale_; }
  bool isZero() const { return magnitude_ == 0; }

  double toDouble() const;
  // Plain decimal text without trailing fractional zeros: "12.5", "-3", "0.0001".
  std::string text() const;
  // The value with `scale` places (extra places cut off, as Access stores them);
  // DecimalOverflow when it needs more than `precision` digits.
  Numeric toNumeric(int precision, int scale) const;
  // Rounded half to even to four places; DecimalOverflow outside Currency's range.
  Currency toCurrency() const;
  // Rounded half to even to `places` (0..28).
  Decimal rounded(int places) const;
  // The whole part (places cut off).
  Decimal truncated() const;

  Decimal operator-() const;
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  // Throws DecimalOverflow("Division by zero") for b = 0.
  friend Decimal operator/(const Decimal& a, const Decimal& b);
  friend int Compare(const Decimal& a, const Decimal& b);

  // A fixed-size byte form whose byte order is the numeric order (equal values, equal
  // bytes): how exact values travel through SQLite. A mark, a sign class, the value at
  // 28 places (24 bytes, inverted for negatives); then the value without trailing
  // zeros (places, 12-byte magnitude) to read it back.
  static constexpr std::size_t kKeySize = 41;
  using Key = std::array<std::uint8_t, kKeySize>;
  Key key() const;
  static std::optional<Decimal> FromKey(const void* bytes, std::size_t size);

 private:
  friend struct DecimalBuilder;
  unsigned __int128 magnitude_ = 0;
  bool negative_ = false;
  int scale_ = 0;
};

}  // namespace jet::sql
