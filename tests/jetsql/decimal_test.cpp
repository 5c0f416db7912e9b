// The exact decimal type: reading texts, Jet's arithmetic with half-to-even rounding
// at 28 places, overflow past 96 bits, the conversions to stored Numeric and Currency,
// and the byte keys whose order is the numeric order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jet/sql/decimal.h"

namespace {

using jet::sql::Decimal;
using jet::sql::DecimalOverflow;

Decimal D(const std::string& text) {
  auto d = Decimal::FromText(std::string_view(text));
  if (!d) throw std::runtime_error("not a number: " + text);
  return *d;
}

TEST(Decimal, ReadsAndWritesTexts) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"0", "0"},
      {"-0.000", "0"},
      {" 12.50 ", "12.5"},
      {"-3", "-3"},
      {".5", "0.5"},
      {"1e3", "1000"},
      {"1.5E-3", "0.0015"},
      {"79228162514264337593543950335", "79228162514264337593543950335"},  // 2^96 - 1
      {"-7.9228162514264337593543950335", "-7.9228162514264337593543950335"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},
      // past 28 places: rounded half to even
      {"0.00000000000000000000000000005", "0"},
      {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
      {"0.000000000000000000000000000150001", "0.0000000000000000000000000002"},
      {"0.00000000000000000000000000025", "0.0000000000000000000000000002"},
      // more digits than 96 bits hold: the last places go
      {"1.23456789012345678901234567890123", "1.2345678901234567890123456789"},
      {"922337203685477.5807", "922337203685477.5807"},
  };
  for (const auto& c : cases) EXPECT_EQ(D(c.in).text(), c.out) << c.in;
  for (const char* bad : {"", "abc", "1.2.3", "1e", "--1", "12x", "e5"})
    EXPECT_FALSE(Decimal::FromText(std::string_view(bad)).has_value()) << bad;
  for (const char* big : {"79228162514264337593543950336", "1e29", "-1e40"})
    EXPECT_THROW(Decimal::FromText(std::string_view(big)), DecimalOverflow) << big;
}

TEST(Decimal, ArithmeticIsExact) {
  EXPECT_EQ((D("0.1") + D("0.2")).text(), "0.3");
  EXPECT_EQ((D("922337203685477.5807") - D("0.0001")).text(), "922337203685477.5806");
  EXPECT_EQ((D("12345678901234.123456") * D("1000000")).text(), "12345678901234123456");
  EXPECT_EQ((D("-2.5") * D("4")).text(), "-10");
  EXPECT_EQ((D("1") / D("3")).text(), "0.3333333333333333333333333333");
  EXPECT_EQ((D("2") / D("3")).text(), "0.6666666666666666666666666667");
  EXPECT_EQ((D("1") / D("8")).text(), "0.125");
  EXPECT_EQ((D("-10") / D("4")).text(), "-2.5");
  EXPECT_EQ((D("79228162514264337593543950335") / D("10")).text(), "7922816251426433759354395033.5");
  // a product with more places than fit: rounded to what 96 bits keep
  EXPECT_EQ((D("1.0000000000000000000000000001") * D("1.0000000000000000000000000001")).text(),
            "1.0000000000000000000000000002");
  EXPECT_THROW(D("79228162514264337593543950335") + D("1"), DecimalOverflow);
  EXPECT_THROW(D("1e28") * D("10"), DecimalOverflow);
  EXPECT_THROW(D("1") / D("0"), DecimalOverflow);
}

TEST(Decimal, ConvertsToColumnsAndCurrency) {
  const jet::Numeric n = D("12345678901234.123456").toNumeric(28, 6);
  EXPECT_EQ(jet::FormatNumeric(n), "12345678901234.123456");
  EXPECT_EQ(n.scale, 6);
  EXPECT_EQ(n.magnitude, static_cast<unsigned __int128>(12345678901234123456ull));
  // extra places are cut off, as Access stores them
  EXPECT_EQ(jet::FormatNumeric(D("-1.239").toNumeric(10, 2)), "-1.23");
  EXPECT_EQ(jet::FormatNumeric(D("9999999999999999999999999999").toNumeric(28, 0)), "9999999999999999999999999999");
  EXPECT_THROW(D("10000000000000000000000000000").toNumeric(28, 0), DecimalOverflow);
  EXPECT_THROW(D("10000000000000000000000").toNumeric(28, 6), DecimalOverflow);
  EXPECT_THROW(D("1").toNumeric(28, 28), DecimalOverflow);
  EXPECT_EQ(jet::FormatNumeric(D("0.9999999999999999999999999999").toNumeric(28, 28)), "0.9999999999999999999999999999");

  EXPECT_EQ(D("922337203685477.5807").toCurrency().scaled, INT64_MAX);
  EXPECT_EQ(D("-922337203685477.5808").toCurrency().scaled, INT64_MIN);
  EXPECT_EQ(D("1.23455").toCurrency().scaled, 12346);  // half to even on the fifth place
  EXPECT_EQ(D("1.23445").toCurrency().scaled, 12344);
  EXPECT_THROW(D("922337203685477.5808").toCurrency(), DecimalOverflow);
  EXPECT_EQ(Decimal::FromCurrency({INT64_MIN}).text(), "-922337203685477.5808");
  EXPECT_EQ(Decimal::FromDouble(0.1).text(), "0.1");
  EXPECT_EQ(Decimal::FromDouble(1.0 / 3).text(), "0.333333333333333");
  EXPECT_EQ(Decimal::FromDouble(-1.5e20).text(), "-150000000000000000000");
}

TEST(Decimal, KeysSortAsNumbers) {
  std::vector<std::string> texts = {"-79228162514264337593543950335", "-1e10", "-2.5", "-2.25", "-0.0000000000000000000000000001",
                                    "0", "0.0000000000000000000000000001", "0.5", "1", "1.5", "10", "1e20",
                                    "79228162514264337593543950335"};
  std::vector<Decimal::Key> keys;
  for (const auto& t : texts) keys.push_back(D(t).key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(D("1.50").key(), D("1.5").key());  // equal values, equal keys
  for (const auto& t : texts) {
    const Decimal::Key key = D(t).key();
    const auto back = Decimal::FromKey(key.data(), key.size());
    ASSERT_TRUE(back.has_value()) << t;
    EXPECT_EQ(Compare(*back, D(t)), 0) << t;
  }
  EXPECT_FALSE(Decimal::FromKey("abc", 3).has_value());
}

}  // namespace
