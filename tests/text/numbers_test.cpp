/*
 * Checks the conversion of integers and floating-point numbers to text and of text to integers.
 * Integer parsing takes the whole string or gives nullopt, and floating-point output uses the
 * fewest digits that still read back as the same value.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

TEST(Numbers, IntToStr) {
  EXPECT_EQ(text::IntToStr(0), "0");
  EXPECT_EQ(text::IntToStr(-42), "-42");
  EXPECT_EQ(text::IntToStr(1234567), "1234567");
  // The minimum has no positive counterpart in 64 bits, so code that negates the value before
  // writing digits would overflow here.
  EXPECT_EQ(text::IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(Numbers, StrToInt) {
  struct Case { std::string in; std::optional<std::int64_t> out; };
  const Case cases[] = {
      {"0", 0}, {"-17", -17}, {"+5", 5}, {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
      {"", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
      {"1.5", std::nullopt}, {"1e3", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text::StrToInt(c.in), c.out) << c.in;
}

TEST(Numbers, ShortestDoubleForms) {
  struct Case { double value; std::string text; };
  // The switch to exponent form is pinned from both sides: 1e20 and 1e-6 are written out, 1e21 and
  // 1e-7 are not. Negative zero keeps its sign.
  const Case cases[] = {
      {0.0, "0"}, {-0.0, "-0"}, {1.0, "1"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"},
      {1e20, "100000000000000000000"}, {1e21, "1e+21"}, {1e-6, "0.000001"}, {1e-7, "1e-07"},
      {123456.789, "123456.789"}, {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::ShortestDouble(c.value), c.text);
  // Widened to double, 0.1f would print as 0.10000000149011612, so the digits must be chosen for
  // float precision.
  EXPECT_EQ(text::ShortestFloat(0.1f), "0.1");
  EXPECT_EQ(text::ShortestFloat(3.14159f), "3.14159");
  EXPECT_EQ(text::ShortestFloat(16777216.0f), "16777216");
}

TEST(Numbers, ShortestDoubleReadsBack) {
  const double values[] = {0.1 + 0.2, 5e-324, 1.7976931348623157e308, -123.456e-10, 2.0 / 3, 1e15 + 0.5};
  for (double v : values) {
    const std::string s = text::ShortestDouble(v);
    double back = 0;
    std::from_chars(s.data(), s.data() + s.size(), back);
    EXPECT_EQ(back, v) << s;
  }
}

}  // namespace
