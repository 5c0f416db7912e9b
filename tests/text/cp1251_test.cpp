/*
 * Checks the conversions between Windows-1251, UTF-16 and UTF-8, first over all 256 codes and then
 * on chosen characters. The later tests cover input that cannot be carried over: it becomes a
 * question mark on the way to Windows-1251, and U+FFFD when the Unicode input itself is malformed.
 */
#include "text/cp1251.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Appending one character at a time keeps code 0, at which a string made from a plain literal
// would end.
std::string AllCodes() {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  return all;
}

TEST(Cp1251, EveryCodeRoundTripsThroughUtf16AndUtf8) {
  const std::string all = AllCodes();
  const std::u16string wide = text::Cp1251ToUtf16(all);
  ASSERT_EQ(wide.size(), 256u);
  // Only a one-to-one mapping lets the way back restore every code.
  EXPECT_EQ(std::set<char16_t>(wide.begin(), wide.end()).size(), 256u) << "two codes share a character";
  EXPECT_EQ(text::Utf16ToCp1251(wide), all);
  EXPECT_EQ(text::Utf8ToCp1251(text::Cp1251ToUtf8(all)), all);
  EXPECT_EQ(text::Utf8ToUtf16(text::Cp1251ToUtf8(all)), wide);
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(static_cast<unsigned char>(text::Utf16CharToCp1251(text::Cp1251CharToUtf16(c))), c);
}

TEST(Cp1251, KnownCharacters) {
  struct Case { unsigned char code; char16_t unicode; };
  // From 0xC0 to 0xFF the letters keep a fixed distance of 0x350: 0xC0 gives 0x0410 and 0xFF gives
  // 0x044F. Code 0x98 maps to the control character of the same number.
  const Case cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x0402}, {0x88, 0x20AC},
      {0x98, 0x0098}, {0x99, 0x2122}, {0xA0, 0x00A0}, {0xA8, 0x0401}, {0xB7, 0x00B7},
      {0xB8, 0x0451}, {0xB9, 0x2116}, {0xBF, 0x0457}, {0xC0, 0x0410}, {0xDF, 0x042F},
      {0xE0, 0x0430}, {0xFF, 0x044F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::Cp1251CharToUtf16(c.code), c.unicode) << std::hex << int(c.code);
    EXPECT_EQ(static_cast<unsigned char>(text::Utf16CharToCp1251(c.unicode)), c.code);
  }
}

TEST(Cp1251, CharactersWithoutFormBecomeQuestionMark) {
  EXPECT_EQ(text::Utf16ToCp1251(u"a\u00E9b\u4E2D"), "a?b?");
  // A surrogate pair is a single character: a single '?'.
  EXPECT_EQ(text::Utf16ToCp1251(u"x\U0001F600y"), "x?y");
  EXPECT_EQ(text::Utf8ToCp1251("x\xF0\x9F\x98\x80y"), "x?y");
  EXPECT_EQ(text::Utf8ToCp1251("\xC3\xA9"), "?");
}

TEST(Cp1251, Utf8OfCyrillic) {
  const std::string ansi = "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8";  // "Привет Ёё"
  EXPECT_EQ(text::Cp1251ToUtf8(ansi), "Привет Ёё");
  EXPECT_EQ(text::Utf8ToCp1251("Привет Ёё"), ansi);
}

TEST(Utf8, MalformedSequencesBecomeReplacementCharacter) {
  struct Case { std::string utf8; std::u16string wide; };
  // E0 80 AF yields one U+FFFD for the whole three-byte form, while C0 can start no sequence, so
  // C0 and AF yield one each.
  const Case cases[] = {
      {"a\x80z", u"a\uFFFDz"},                 // stray continuation byte
      {"a\xC3", u"a\uFFFD"},                   // truncated at the end
      {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong '/'
      {"\xE0\x80\xAF", u"\uFFFD"},             // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD"},             // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},         // past U+10FFFF
      {"\xE2\x82z", u"\uFFFDz"},               // cut short by an ASCII byte
      {"\xF0\x9F\x98\x80", u"\U0001F600"},     // valid four-byte form
  };
  for (const auto& c : cases) EXPECT_EQ(text::Utf8ToUtf16(c.utf8), c.wide) << c.utf8;
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacter) {
  const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
  // EF BF BD is U+FFFD in UTF-8. The literal is split because the letter b is a hex digit and
  // would be read as part of \xBD.
  EXPECT_EQ(text::Utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(text::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

}  // namespace
