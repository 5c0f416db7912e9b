#include "jet/sql/decimal.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jet::sql {
namespace {

using U128 = unsigned __int128;

constexpr std::array<std::uint64_t, 20> kPowers = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// An unsigned 384-bit number: wide enough for a 96-bit magnitude times 10^56 (the
// dividend of a division at 28 places) and for every product of two magnitudes.
struct Wide {
  std::array<std::uint64_t, 6> limb{};  // least significant first

  static Wide From(U128 v) {
    Wide w;
    w.limb[0] = static_cast<std::uint64_t>(v);
    w.limb[1] = static_cast<std::uint64_t>(v >> 64);
    return w;
  }
  bool isZero() const {
    for (auto l : limb)
      if (l) return false;
    return true;
  }
  bool fits96() const {
    for (std::size_t i = 2; i < limb.size(); ++i)
      if (limb[i]) return false;
    return limb[1] < (std::uint64_t{1} << 32);
  }
  U128 low128() const { return (static_cast<U128>(limb[1]) << 64) | limb[0]; }
  bool odd() const { return limb[0] & 1; }
  int compare(const Wide& o) const {
    for (std::size_t i = limb.size(); i-- > 0;)
      if (limb[i] != o.limb[i]) return limb[i] < o.limb[i] ? -1 : 1;
    return 0;
  }
  void mulSmall(std::uint64_t m) {
    U128 carry = 0;
    for (auto& l : limb) {
      const U128 p = static_cast<U128>(l) * m + carry;
      l = static_cast<std::uint64_t>(p);
      carry = p >> 64;
    }
  }
  void scaleUp(int powerOfTen) {
    for (; powerOfTen >= 19; powerOfTen -= 19) mulSmall(kPowers[19]);
    if (powerOfTen > 0) mulSmall(kPowers[powerOfTen]);
  }
  std::uint64_t divSmall(std::uint64_t d) {
    U128 rem = 0;
    std::size_t top = limb.size();
    while (top > 0 && limb[top - 1] == 0) --top;
    for (std::size_t i = top; i-- > 0;) {
      const U128 cur = (rem << 64) | limb[i];
      limb[i] = static_cast<std::uint64_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<std::uint64_t>(rem);
  }
  // Divides by 10^n, dropping the remainder.
  void cutDigits(int n) {
    for (; n >= 19; n -= 19) divSmall(kPowers[19]);
    if (n > 0) divSmall(kPowers[n]);
  }
  void add(const Wide& o) {
    U128 carry = 0;
    for (std::size_t i = 0; i < limb.size(); ++i) {
      const U128 s = static_cast<U128>(limb[i]) + o.limb[i] + carry;
      limb[i] = static_cast<std::uint64_t>(s);
      carry = s >> 64;
    }
  }
  void sub(const Wide& o) {  // *this >= o
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < limb.size(); ++i) {
      const std::uint64_t x = limb[i], y = o.limb[i];
      limb[i] = x - y - borrow;
      borrow = (x < y || (x == y && borrow)) ? 1 : 0;
    }
  }
  Wide times(const Wide& o) const {
    Wide r;
    for (std::size_t i = 0; i < limb.size(); ++i) {
      U128 carry = 0;
      for (std::size_t k = 0; i + k < limb.size(); ++k) {
        const U128 p = static_cast<U128>(limb[i]) * o.limb[k] + r.limb[i + k] + carry;
        r.limb[i + k] = static_cast<std::uint64_t>(p);
        carry = p >> 64;
      }
    }
    return r;
  }
  bool bit(int n) const { return (limb[static_cast<std::size_t>(n / 64)] >> (n % 64)) & 1; }
  void shiftLeftOne() {
    for (std::size_t i = limb.size(); i-- > 0;)
      limb[i] = (limb[i] << 1) | (i ? limb[i - 1] >> 63 : 0);
  }
};

// Quotient of n / d (d not zero); the remainder is left in `rem`.
Wide Divide(const Wide& n, const Wide& d, Wide& rem) {
  Wide q;
  rem = Wide{};
  for (int b = 64 * 6 - 1; b >= 0; --b) {
    rem.shiftLeftOne();
    rem.limb[0] |= n.bit(b) ? 1 : 0;
    if (rem.compare(d) >= 0) {
      rem.sub(d);
      q.limb[static_cast<std::size_t>(b / 64)] |= std::uint64_t{1} << (b % 64);
    }
  }
  return q;
}

// What was cut off below the last kept digit.
enum class Tail { Zero, BelowHalf, Half, AboveHalf };

Tail AfterDigit(std::uint64_t digit, Tail below) {
  if (digit > 5) return Tail::AboveHalf;
  if (digit == 5) return below == Tail::Zero ? Tail::Half : Tail::AboveHalf;
  if (digit > 0) return Tail::BelowHalf;
  return below == Tail::Zero ? Tail::Zero : Tail::BelowHalf;
}

constexpr std::array<std::uint8_t, 3> kKeyMark = {0x00, 0xDE, 0xC5};

}  // namespace

// Builds the result of an operation: fewer places (rounded half to even) until the
// magnitude fits 96 bits and the scale 28; an integer that does not fit overflows.
struct DecimalBuilder {
  static Decimal Finish(bool negative, Wide magnitude, int scale, Tail tail) {
    for (;;) {
      bool cut = tail != Tail::Zero;
      while (scale > Decimal::kMaxScale || !magnitude.fits96()) {
        if (scale == 0) throw DecimalOverflow("Overflow");
        tail = AfterDigit(magnitude.divSmall(10), tail);
        --scale;
        cut = true;
      }
      if (cut && (tail == Tail::AboveHalf || (tail == Tail::Half && magnitude.odd()))) {
        magnitude.add(Wide::From(1));
        tail = Tail::Zero;
        if (!magnitude.fits96()) continue;  // 2^96 after rounding: one place fewer
      }
      return Make(negative, magnitude.low128(), scale);
    }
  }
  static Decimal Make(bool negative, U128 magnitude, int scale) {
    Decimal d;
    d.magnitude_ = magnitude;
    d.scale_ = scale;
    d.negative_ = negative && magnitude != 0;
    return d;
  }
  static Wide At(const Decimal& d, int scale) {
    Wide w = Wide::From(d.magnitude_);
    w.scaleUp(scale - d.scale_);
    return w;
  }
  static U128 Magnitude(const Decimal& d) { return d.magnitude_; }
};

Decimal Decimal::FromInteger(std::int64_t value) {
  const bool negative = value < 0;
  const U128 magnitude = negative ? static_cast<U128>(-static_cast<__int128>(value)) : static_cast<U128>(value);
  return DecimalBuilder::Make(negative, magnitude, 0);
}

Decimal Decimal::FromCurrency(Currency value) {
  Decimal d = FromInteger(value.scaled);
  d.scale_ = 4;
  return d;
}

Decimal Decimal::FromNumeric(const Numeric& value) {
  return DecimalBuilder::Finish(value.negative, Wide::From(value.magnitude), value.scale, Tail::Zero);
}

Decimal Decimal::FromDouble(double value) {
  if (!std::isfinite(value)) throw DecimalOverflow("Overflow");
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14E", value);
  return *FromText(std::string_view(buffer));
}

std::optional<Decimal> Decimal::FromText(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  return FromText(std::string_view(ascii));
}

std::optional<Decimal> Decimal::FromText(std::string_view s) {
  std::size_t i = 0, end = s.size();
  while (i < end && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (end > i && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
  bool negative = false;
  if (i < end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Digits are kept while the magnitude stays below 10^60; later ones only round.
  Wide limit = Wide::From(1);
  limit.scaleUp(60);
  Wide magnitude;
  long places = 0;
  bool any = false, fraction = false, cutting = false;
  std::uint32_t firstCut = 0;
  Tail belowFirstCut = Tail::Zero;
  for (; i < end; ++i) {
    const char c = s[i];
    if (c == '.' && !fraction) {
      fraction = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any = true;
    const auto digit = static_cast<std::uint32_t>(c - '0');
    if (!cutting && magnitude.compare(limit) < 0) {
      magnitude.mulSmall(10);
      magnitude.add(Wide::From(digit));
      if (fraction) ++places;
      continue;
    }
    if (!fraction) --places;
    if (!cutting) firstCut = digit;
    else if (digit != 0) belowFirstCut = Tail::BelowHalf;
    cutting = true;
  }
  if (!any) return std::nullopt;
  long exponent = 0;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    if (i == end) return std::nullopt;
    for (; i < end; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != end) return std::nullopt;
  if (magnitude.isZero()) return DecimalBuilder::Make(false, 0, 0);
  places -= exponent;
  if (places < 0) {
    if (cutting || places < -40) throw DecimalOverflow("Overflow");
    magnitude.scaleUp(static_cast<int>(-places));
    places = 0;
  }
  if (places > 200) return DecimalBuilder::Make(false, 0, 0);  // far below the last place
  const Tail tail = cutting ? AfterDigit(firstCut, belowFirstCut) : Tail::Zero;
  return DecimalBuilder::Finish(negative, magnitude, static_cast<int>(places), tail);
}

double Decimal::toDouble() const { return std::strtod(text().c_str(), nullptr); }

std::string Decimal::text() const {
  Numeric n;
  n.magnitude = magnitude_;
  n.negative = negative_;
  n.scale = static_cast<std::uint8_t>(scale_);
  return FormatNumeric(n);
}

Numeric Decimal::toNumeric(int precision, int scale) const {
  Wide m = Wide::From(magnitude_);
  if (scale_ > scale) m.cutDigits(scale_ - scale);
  else m.scaleUp(scale - scale_);
  Wide limit = Wide::From(1);
  limit.scaleUp(precision);
  if (m.compare(limit) >= 0) throw DecimalOverflow("Overflow");
  Numeric n;
  n.magnitude = m.low128();
  n.negative = negative_ && n.magnitude != 0;
  n.precision = static_cast<std::uint8_t>(precision);
  n.scale = static_cast<std::uint8_t>(scale);
  return n;
}

Currency Decimal::toCurrency() const {
  const Decimal r = rounded(4);
  const U128 m = DecimalBuilder::At(r, 4).low128();
  const U128 limit = negative_ ? (U128{1} << 63) : (U128{1} << 63) - 1;
  if (!DecimalBuilder::At(r, 4).fits96() || m > limit) throw DecimalOverflow("Overflow");
  const auto v = static_cast<__int128>(m);
  return Currency{static_cast<std::int64_t>(negative_ ? -v : v)};
}

Decimal Decimal::rounded(int places) const {
  if (scale_ <= places) return *this;
  Wide m = Wide::From(magnitude_);
  Tail tail = Tail::Zero;
  for (int s = scale_; s > places; --s) tail = AfterDigit(m.divSmall(10), tail);
  if (tail == Tail::AboveHalf || (tail == Tail::Half && m.odd())) m.add(Wide::From(1));
  return DecimalBuilder::Finish(negative_, m, places, Tail::Zero);
}

Decimal Decimal::truncated() const {
  Wide m = Wide::From(magnitude_);
  m.cutDigits(scale_);
  return DecimalBuilder::Make(negative_, m.low128(), 0);
}

Decimal Decimal::operator-() const { return DecimalBuilder::Make(!negative_, magnitude_, scale_); }

Decimal operator+(const Decimal& a, const Decimal& b) {
  const int scale = std::max(a.scale_, b.scale_);
  Wide x = DecimalBuilder::At(a, scale), y = DecimalBuilder::At(b, scale);
  if (a.negative_ == b.negative_) {
    x.add(y);
    return DecimalBuilder::Finish(a.negative_, x, scale, Tail::Zero);
  }
  if (x.compare(y) >= 0) {
    x.sub(y);
    return DecimalBuilder::Finish(a.negative_, x, scale, Tail::Zero);
  }
  y.sub(x);
  return DecimalBuilder::Finish(b.negative_, y, scale, Tail::Zero);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }

Decimal operator*(const Decimal& a, const Decimal& b) {
  const Wide p = Wide::From(a.magnitude_).times(Wide::From(b.magnitude_));
  return DecimalBuilder::Finish(a.negative_ != b.negative_, p, a.scale_ + b.scale_, Tail::Zero);
}

Decimal operator/(const Decimal& a, const Decimal& b) {
  if (b.isZero()) throw DecimalOverflow(text::ErrorKind::DivisionByZero, "Division by zero");
  // The dividend at 28 places more than the divisor: the quotient has 28 places.
  Wide n = Wide::From(a.magnitude_);
  n.scaleUp(Decimal::kMaxScale + b.scale_ - a.scale_);
  const Wide d = Wide::From(b.magnitude_);
  Wide rem;
  const Wide q = Divide(n, d, rem);
  Tail tail = Tail::Zero;
  if (!rem.isZero()) {
    Wide twice = rem;
    twice.add(rem);
    const int c = twice.compare(d);
    tail = c < 0 ? Tail::BelowHalf : c == 0 ? Tail::Half : Tail::AboveHalf;
  }
  // Rounding at 28 places happens here unless Finish has to cut further.
  Wide kept = q;
  if (q.fits96() && tail != Tail::Zero) {
    if (tail == Tail::AboveHalf || (tail == Tail::Half && q.odd())) kept.add(Wide::From(1));
    tail = Tail::Zero;
  }
  return DecimalBuilder::Finish(a.negative_ != b.negative_, kept, Decimal::kMaxScale, tail);
}

int Compare(const Decimal& a, const Decimal& b) {
  if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
  const int scale = std::max(a.scale_, b.scale_);
  const int c = DecimalBuilder::At(a, scale).compare(DecimalBuilder::At(b, scale));
  return a.negative_ ? -c : c;
}

namespace {

// The value without trailing fractional zeros: a form of the value alone, so equal
// values still have equal keys.
void StripZeros(U128& magnitude, int& scale) {
  if (magnitude == 0) {
    scale = 0;
    return;
  }
  while (scale > 0 && magnitude >> 64 != 0 && magnitude % 10 == 0) {
    magnitude /= 10;
    --scale;
  }
  if (magnitude >> 64 != 0) return;
  auto m = static_cast<std::uint64_t>(magnitude);  // the common case: 64-bit division
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  magnitude = m;
}

}  // namespace

Decimal::Key Decimal::key() const {
  Key k{};
  std::copy(kKeyMark.begin(), kKeyMark.end(), k.begin());
  k[3] = isZero() ? 1 : negative_ ? 0 : 2;
  const Wide m = DecimalBuilder::At(*this, kMaxScale);
  for (std::size_t i = 0; i < 24; ++i) {
    const std::size_t bit = 8 * (23 - i);
    auto byte = static_cast<std::uint8_t>(m.limb[bit / 64] >> (bit % 64));
    k[4 + i] = negative_ ? static_cast<std::uint8_t>(~byte) : byte;
  }
  // After the ordered part, the value itself: read back without a division.
  U128 magnitude = magnitude_;
  int scale = scale_;
  StripZeros(magnitude, scale);
  k[28] = static_cast<std::uint8_t>(scale);
  for (std::size_t i = 0; i < 12; ++i) k[29 + i] = static_cast<std::uint8_t>(magnitude >> (8 * i));
  return k;
}

std::optional<Decimal> Decimal::FromKey(const void* bytes, std::size_t size) {
  if (size != kKeySize) return std::nullopt;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (std::memcmp(p, kKeyMark.data(), kKeyMark.size()) != 0 || p[3] > 2 || p[28] > kMaxScale) return std::nullopt;
  U128 magnitude = 0;
  for (std::size_t i = 12; i-- > 0;) magnitude = (magnitude << 8) | p[29 + i];
  return DecimalBuilder::Make(p[3] == 0, magnitude, p[28]);
}

}  // namespace jet::sql
