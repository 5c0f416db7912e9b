// Stored text to UTF-16 and UTF-16 to UTF-8 and dump text, for text of many scripts at
// every position relative to the blocks the conversions take at once; exact decimals.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "jet/dump_format.h"
#include "jet/text_codec.h"
#include "jet/value.h"
#include "text/cp1251.h"

namespace {

// Pieces of many scripts, one- to four-byte UTF-8, and unpaired surrogates.
const std::vector<std::u16string>& Pieces() {
  static const std::vector<std::u16string> pieces = {
      u"Lorem ipsum dolor sit amet, ",           u"Съешь же ещё этих булок",
      u"Ελληνικά",                               u"עברית",
      u"العربية",                                u"हिन्दी",
      u"ภาษาไทย",                                u"中文字符和日本語のかな",
      u"\U0001F600\U0001F680",                   u"Łukasz Île-de-France Zoë",
      std::u16string(1, char16_t{0xD800}),       std::u16string(1, char16_t{0xDC00}),
      u"a",                                      u"\u00FF\u0100\u07FF\u0800\uFFFF",
      u"\\ \t \r\n",                             u"0123456789abcdef0123",                   u"Привет мир, как дела у тебя сегодня",
      u"Lorem Ελληνικά ipsum עברית dolor العربية sit amet Ёжик",
  };
  return pieces;
}

// Texts made of the pieces in several orders, each behind 0 to 16 ASCII characters so
// every character meets every offset within a block.
std::vector<std::u16string> Texts() {
  std::vector<std::u16string> texts = {u""};
  const auto& pieces = Pieces();
  for (std::size_t start = 0; start < pieces.size(); ++start) {
    std::u16string joined;
    for (std::size_t k = 0; k < pieces.size(); ++k) joined += pieces[(start + k * 7) % pieces.size()];
    for (std::size_t shift = 0; shift <= 16; ++shift) {
      texts.push_back(std::u16string(shift, u'x') + joined);
      texts.push_back(joined.substr(0, joined.size() - shift % joined.size()));
    }
  }
  for (const auto& piece : pieces)
    for (std::size_t shift = 0; shift <= 16; ++shift) texts.push_back(std::u16string(shift, u'y') + piece);
  return texts;
}

TEST(TextOutput, Utf8MatchesTheTextLayerForEveryScriptAndOffset) {
  for (const auto& text : Texts()) {
    EXPECT_EQ(jet::ToUtf8(text), text::Utf16ToUtf8(text)) << text::Utf16ToUtf8(text);
    std::string appended = "prefix";
    jet::AppendUtf8(appended, text);
    EXPECT_EQ(appended, "prefix" + text::Utf16ToUtf8(text));
  }
}

TEST(TextOutput, DumpTextEscapesBackslashTabAndLineBreaksOnly) {
  // Long texts too, each character of the pieces (pairs of surrogates, escapes) meeting
  // the ends of the pieces of 1 024 units the dump converts at a time.
  std::vector<std::u16string> texts = Texts();
  std::u16string joined;
  for (const auto& piece : Pieces()) joined += piece;
  for (std::size_t before : {1024u, 2048u})
    for (std::size_t shift = 0; shift <= joined.size(); ++shift)
      texts.push_back(std::u16string(before - shift, u'z') + joined);
  for (const auto& text : texts) {
    std::u16string escaped;
    for (char16_t c : text) {
      if (c == u'\\') escaped += u"\\\\";
      else if (c == u'\t') escaped += u"\\t";
      else if (c == u'\r') escaped += u"\\r";
      else if (c == u'\n') escaped += u"\\n";
      else escaped += c;
    }
    std::string dumped = "x\t";
    jet::AppendDumpText(dumped, text);
    EXPECT_EQ(dumped, "x\t" + text::Utf16ToUtf8(escaped));
  }
}

// The stored form Access writes: 0xFF 0xFE, then runs of one-byte characters and of
// two-byte characters, each run started by a 0x00 byte (the text starts one-byte).
std::vector<std::uint8_t> Compressed(std::u16string_view text) {
  std::vector<std::uint8_t> out = {0xFF, 0xFE};
  bool oneByte = true;
  for (char16_t c : text) {
    const bool fits = c != 0 && c <= 0xFF;
    if (fits != oneByte) {
      out.push_back(0x00);
      oneByte = fits;
    }
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    if (!oneByte) out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

std::vector<std::uint8_t> Ucs2(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

TEST(TextOutput, StoredTextDecodesInBothForms) {
  std::u16string reused = u"left over from an earlier row";
  for (auto text : Texts()) {
    // A two-byte character whose low byte is 0x00 would read as a run mark: Access
    // stores such text uncompressed, so the compressed form here leaves them out.
    std::u16string compressible;
    for (char16_t c : text)
      if (c > 0xFF ? (c & 0xFF) != 0 : c != 0) compressible += c;
    EXPECT_EQ(jet::DecodeText(Compressed(compressible)), compressible) << text::Utf16ToUtf8(compressible);
    jet::DecodeTextInto(Compressed(compressible), reused);
    EXPECT_EQ(reused, compressible);
    EXPECT_EQ(jet::DecodeText(Ucs2(text)), text);
  }
  // A one-byte run long enough for whole blocks, then a two-byte run, then one-byte again.
  const std::u16string mixed = std::u16string(40, u'q') + u"Дом" + std::u16string(33, u'z');
  EXPECT_EQ(jet::DecodeText(Compressed(mixed)), mixed);
  // An odd byte at the end of a two-byte run is left out.
  std::vector<std::uint8_t> odd = Compressed(u"ab\u0434");
  odd.push_back(0x34);
  EXPECT_EQ(jet::DecodeText(odd), u"ab\u0434");
}

TEST(TextOutput, ExactDecimalsInPlainDecimal) {
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::pair<std::int64_t, const char*> currencies[] = {
      {0, "0"}, {10000, "1"}, {-1, "-0.0001"}, {123456789, "12345.6789"}, {-50000, "-5"},
      {12345000, "1234.5"}, {min, "-922337203685477.5808"}, {max, "922337203685477.5807"},
  };
  for (const auto& [scaled, text] : currencies) EXPECT_EQ(jet::FormatCurrency(jet::Currency{scaled}), text);

  const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
  struct Case { unsigned __int128 magnitude; bool negative; std::uint8_t scale; const char* text; };
  const Case numerics[] = {
      {0, true, 4, "0"},
      {0, true, 0, "0"},
      {static_cast<unsigned __int128>(1) << 100, false, 0, "1267650600228229401496703205376"},
      {static_cast<unsigned __int128>(1) << 100, true, 10, "-126765060022822940149.6703205376"},
      {1, false, 28, "0.0000000000000000000000000001"},
      {1, true, 28, "-0.0000000000000000000000000001"},
      {all, false, 38, "3.40282366920938463463374607431768211455"},
      {all, true, 0, "-340282366920938463463374607431768211455"},
      {static_cast<unsigned __int128>(10000000000ull) * 10000000000ull, false, 20, "1"},
      {1234500, false, 3, "1234.5"},
  };
  for (const auto& c : numerics) {
    jet::Numeric n;
    n.magnitude = c.magnitude;
    n.negative = c.negative;
    n.scale = c.scale;
    n.precision = 38;
    EXPECT_EQ(jet::FormatNumeric(n), c.text);
  }
}

}  // namespace
