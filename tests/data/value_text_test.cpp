// Text forms of values (what TField::AsString gives) and reading a user's text back.
#include <gtest/gtest.h>

#include <cmath>

#include "data/error.h"
#include "data/field.h"
#include "data/value_text.h"
#include "text/cp1251.h"

namespace {

using data::AppendValueAnsi;
using data::FormatValueAnsi;
using data::FormatValueUnicode;
using data::ParseValue;
using jet::ColumnType;
using jet::Value;

jet::DateTime Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return jet::FromCivil({y, mo, d, h, mi, s});
}

jet::Numeric Decimal(unsigned long long magnitude, bool negative, std::uint8_t scale) {
  jet::Numeric n;
  n.magnitude = magnitude;
  n.negative = negative;
  n.precision = 18;
  n.scale = scale;
  return n;
}

TEST(ValueText, EveryKindOfValue) {
  jet::Guid guid;
  for (int i = 0; i < 16; ++i) guid.bytes[i] = static_cast<std::uint8_t>(i * 17);
  const std::pair<Value, std::string> cases[] = {
      {Value{}, ""},
      {Value{true}, "True"},
      {Value{false}, "False"},
      {Value{std::uint8_t{255}}, "255"},
      {Value{std::int16_t{-32768}}, "-32768"},
      {Value{std::int32_t{-2147483647 - 1}}, "-2147483648"},
      {Value{0.1}, "0.1"},
      {Value{1.0 / 3}, "0.3333333333333333"},
      {Value{-2.5e-10}, "-2.5e-10"},
      {Value{1e21}, "1e+21"},
      {Value{123456789012.0}, "123456789012"},
      {Value{0.1f}, "0.1"},
      {Value{jet::Currency{35000}}, "3.5"},
      {Value{jet::Currency{-12345678}}, "-1234.5678"},
      {Value{jet::Currency{0}}, "0"},
      {Value{Decimal(123450, true, 3)}, "-123.45"},
      {Value{Decimal(7, false, 0)}, "7"},
      {Value{Date(1974, 9, 21)}, "21.09.1974"},
      {Value{Date(2024, 2, 29, 13, 5, 9)}, "29.02.2024 13:05:09"},
      {Value{Date(1899, 12, 30, 0, 0, 1)}, "30.12.1899 00:00:01"},
      {Value{Date(1850, 1, 2, 6, 0, 0)}, "02.01.1850 06:00:00"},
      {Value{guid}, "{33221100-5544-7766-8899-AABBCCDDEEFF}"},
      {Value{jet::Bytes{0x00, 0xAB, 0x7f}}, "00ab7f"},
      {Value{jet::Bytes{}}, ""},
      {Value{std::u16string(u"line1\r\nline2")}, "line1\r\nline2"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(FormatValueAnsi(value), text);
    EXPECT_EQ(FormatValueUnicode(value), std::u16string(text.begin(), text.end()));
  }
}

TEST(ValueText, TextIsWindows1251WithQuestionMarksForOtherCharacters) {
  const Value value{std::u16string(u"Привет, мир ё № \u4E2D\u20AC")};
  EXPECT_EQ(FormatValueAnsi(value), "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0 \xB8 \xB9 ?\x88");
  EXPECT_EQ(FormatValueUnicode(value), u"Привет, мир ё № \u4E2D\u20AC");
  // Long ASCII runs around a pair outside the plane and Cyrillic at every offset.
  const Value mixed{std::u16string(u"abcdefg\U0001F600hijklmno\u0451pqrs\u0410b\U0001F600")};
  EXPECT_EQ(FormatValueAnsi(mixed), "abcdefg?hijklmno\xB8pqrs\xC0" "b?");
  // Appended to a line: the same text as the code page's own conversion, for text of
  // many scripts at every offset.
  const std::u16string scripts = u"Lorem ipsum, Съешь же ещё Ελληνικά עברית العربية ภาษาไทย 中文 \U0001F600 №€ "
                                 u"Привет мир, как дела у тебя сегодня АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ Ёё end";
  for (std::size_t shift = 0; shift <= 16; ++shift) {
    const std::u16string text = std::u16string(shift, u'x') + scripts;
    std::string line = "a\t";
    AppendValueAnsi(line, Value{text});
    EXPECT_EQ(line, "a\t" + text::Utf16ToCp1251(text));
  }
}

TEST(ValueText, UserTextReadsBackAsTheColumnType) {
  struct Case {
    std::u16string text;
    ColumnType type;
    Value expected;
  };
  const Case cases[] = {
      {u"", ColumnType::Long, Value{}},
      {u"  ", ColumnType::DateTime, Value{}},
      {u"", ColumnType::Text, Value{}},
      {u" кот ", ColumnType::Text, Value{std::u16string(u" кот ")}},
      {u"-12", ColumnType::Long, Value{std::int32_t{-12}}},
      {u"255", ColumnType::Byte, Value{std::uint8_t{255}}},
      {u"2,5", ColumnType::Double, Value{2.5}},
      {u"1.25", ColumnType::Currency, Value{jet::Currency{12500}}},
      {u"0.00005", ColumnType::Currency, Value{jet::Currency{1}}},
      {u"-123.456", ColumnType::Numeric, Value{Decimal(12346, true, 2)}},
      {u"Да", ColumnType::Boolean, Value{true}},
      {u"false", ColumnType::Boolean, Value{false}},
      {u"29.02.2024 13:05:09", ColumnType::DateTime, Value{Date(2024, 2, 29, 13, 5, 9)}},
      {u"2024-02-29", ColumnType::DateTime, Value{Date(2024, 2, 29)}},
      {u"00ab7f", ColumnType::Binary, Value{jet::Bytes{0x00, 0xAB, 0x7f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ParseValue(c.text, c.type, 18, 2), c.expected);
  }
  jet::Guid guid;
  for (int i = 0; i < 16; ++i) guid.bytes[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(ParseValue(FormatValueUnicode(Value{guid}), ColumnType::GUID), Value{guid});
}

TEST(ValueText, TextThatDoesNotConvertIsRefused) {
  const std::pair<std::u16string, ColumnType> cases[] = {
      {u"256", ColumnType::Byte},          {u"40000", ColumnType::Integer}, {u"12abc", ColumnType::Long},
      {u"1.2.3", ColumnType::Double},      {u"30.02.2024", ColumnType::DateTime},
      {u"maybe", ColumnType::Boolean},     {u"abc", ColumnType::Binary},   {u"{1234}", ColumnType::GUID},
      {u"12345678901234567890", ColumnType::Numeric},
  };
  for (const auto& [text, type] : cases) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_THROW(ParseValue(text, type, 18, 2), data::EDatabaseError);
  }
}

}  // namespace
