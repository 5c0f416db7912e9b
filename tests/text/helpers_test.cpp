// Trimming, letter case, ReplaceAllText and the exception message.
#include <gtest/gtest.h>

#include "text/exception.h"
#include "text/letter_case.h"
#include "text/replace_all.h"
#include "text/trim.h"

namespace {

TEST(Trim, RemovesCodesUpTo32AtBothEndsOnly) {
  struct Case { std::string in, both, left, right; };
  // The length is given because the text begins with a zero byte, where a constructor without it
  // would stop and give an empty string.
  const std::string controls = std::string("\0\x01\t\n\r\x1F ", 7);
  const Case cases[] = {
      {"", "", "", ""},
      {controls, "", "", ""},
      {controls + "a b" + controls, "a b", "a b" + controls, controls + "a b"},
      {" \x7F ", "\x7F", "\x7F ", " \x7F"},          // DEL (127) is kept
      {" \xA0x\xA0 ", "\xA0x\xA0", "\xA0x\xA0 ", " \xA0x\xA0"},  // no-break space is kept
      {"a\tb", "a\tb", "a\tb", "a\tb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::Trim(c.in), c.both);
    EXPECT_EQ(text::TrimLeft(c.in), c.left);
    EXPECT_EQ(text::TrimRight(c.in), c.right);
  }
  // The UTF-16 form follows the same rule: U+00A0 is above 32 and stays, while the blanks and line
  // ends around the text go.
  EXPECT_EQ(text::Trim(std::u16string_view(u"\t \u0430\u00A0 \r\n")), u"\u0430\u00A0");
  // In place, on the tail from a position: what comes before stays as it is.
  for (const auto& c : cases) {
    // With head "a\t" and input " \x7F ", the line must become "a\t\x7F": the tab before position
    // 2 stays although it could be trimmed. When the input is all control codes, the head alone
    // remains.
    for (const std::string head : {"", " \t", "a\t"}) {
      std::string line = head + c.in;
      text::TrimTail(line, head.size());
      EXPECT_EQ(line, head + c.both);
    }
  }
}

TEST(LetterCase, LatinAndCyrillicPairs) {
  struct Case { unsigned char upper, lower; };
  // The distance between the cases is not constant: 32 for A/a and 0xC0/0xE0, 16 for 0xA8/0xB8, 25
  // for 0xA3/0xBC and 1 for 0xB2/0xB3. One fixed offset would therefore break some of these pairs.
  const Case cases[] = {
      {'A', 'a'}, {'Z', 'z'}, {0xC0, 0xE0}, {0xDF, 0xFF},  // А/а, Я/я
      {0xA8, 0xB8},                                        // Ё/ё
      {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
      {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xAA, 0xBA}, {0xAF, 0xBF},
      {0xB2, 0xB3}, {0xBD, 0xBE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned char>(text::UpperChar(c.lower)), c.upper) << std::hex << int(c.lower);
    EXPECT_EQ(static_cast<unsigned char>(text::LowerChar(c.upper)), c.lower) << std::hex << int(c.upper);
    // A letter already in the wanted case must come back unchanged, so converting twice is the
    // same as converting once.
    EXPECT_EQ(text::UpperChar(c.upper), static_cast<char>(c.upper));
    EXPECT_EQ(text::LowerChar(c.lower), static_cast<char>(c.lower));
  }
}

TEST(LetterCase, NonLettersUnchanged) {
  // '@' and '[' enclose A-Z, and '`' and '{' enclose a-z, so a range check that is off by one
  // fails here. 0xB5, 0xB7 and 0xB9 sit between Cyrillic letters in the code page.
  for (unsigned char c : std::initializer_list<unsigned char>{'0', '_', '@', '[', '`', '{', 0xB5 /* µ */, 0xB7, 0xB9 /* № */, 0x98, 0xA0})
    EXPECT_EQ(text::UpperChar(c), static_cast<char>(c)) << int(c);
}

TEST(LetterCase, StringsAndSameText) {
  const std::string mixed = "Ab \xB8\xEB\xEA\xE0 \xA8";  // "Ab ёлка Ё"
  // Two distances meet in one string: 0xB8 becomes 0xA8, 16 lower, while 0xEB becomes 0xCB, 32
  // lower.
  EXPECT_EQ(text::UpperCase(mixed), "AB \xA8\xCB\xCA\xC0 \xA8");
  EXPECT_EQ(text::LowerCase(mixed), "ab \xB8\xEB\xEA\xE0 \xB8");
  EXPECT_TRUE(text::SameText("\xA8\xCB\xCA\xC0", "\xB8\xEB\xEA\xE0"));
  EXPECT_TRUE(text::SameText("Table1", "TABLE1"));
  EXPECT_FALSE(text::SameText("\xC5", "\xB8"));  // Е is not Ё
  // A common beginning is not enough; the lengths must agree too.
  EXPECT_FALSE(text::SameText("ab", "abc"));
}

TEST(ReplaceAllText, Cases) {
  struct Case { std::string text, pattern, replacement, expected; };
  // In "aXa" both letters of the source are replaced and the X between them is kept: aXa + X + aXa
  // gives "aXaXaXa". Text that was just inserted is never searched again.
  const Case cases[] = {
      {"a b c", " ", "_", "a_b_c"},
      {"aaa", "aa", "X", "Xa"},                 // no overlap: found once, at the start
      {"aaaa", "aa", "X", "XX"},
      {"ab", "a", "aa", "aab"},                 // replacement holding the pattern is not rescanned
      {"aXa", "a", "aXa", "aXaXaXa"},
      {"abc", "", "X", "abc"},                  // empty pattern
      {"", "a", "X", ""},                       // empty text
      {"abc", "abcd", "X", "abc"},
      {"a.b.c", ".", "", "abc"},
      {"Abc", "a", "X", "Abc"},                 // case-sensitive
      {"a\xB7" "b\xB7", "\xB7", "\t", "a\tb\t"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::ReplaceAllText(c.text, c.pattern, c.replacement), c.expected)
        << c.text << " / " << c.pattern;
}

TEST(ReplaceAllText, StopsAfterHundredReplacements) {
  // One space more than the limit: the first 100 are replaced and the last one stays before the y.
  // The second check has exactly 100, and all of them are replaced.
  const std::string spaces(101, ' ');
  EXPECT_EQ(text::ReplaceAllText("x" + spaces + "y", " ", "_"), "x" + std::string(100, '_') + " y");
  EXPECT_EQ(text::ReplaceAllText(std::string(100, ' '), " ", "_"), std::string(100, '_'));
}

TEST(Exception, MessageIsWindows1251) {
  // what() returns the bytes of the UTF-8 literal, while Message() holds one byte for each
  // character, such as 0xAB for the opening quote.
  const text::Exception e("Файл «x» не найден");
  EXPECT_STREQ(e.what(), "Файл «x» не найден");
  EXPECT_EQ(e.Message(), "\xD4\xE0\xE9\xEB \xABx\xBB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED");
}

}  // namespace
