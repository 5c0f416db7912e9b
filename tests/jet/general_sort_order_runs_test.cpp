// The packed runs of the General sort order's tables: a table packed by
// scripts/make_general_sort_order.py reads back as the runs it was made from (codes
// of 2 to 8 bytes, accents, flags, a repeat mark), and damaged packed text is refused
// with an error rather than read past its end.
#include <gtest/gtest.h>

#include <cstring>

#include "jet/error.h"
#include "jet/general_sort_order_runs.h"

namespace {

using jet::general_sort_order::CodeRun;
using jet::general_sort_order::Kind;
using jet::general_sort_order::PackedRuns;

// Packed by the script from the runs below (its pack()).
constexpr const char* kPacked =
    "25IY882m3Gylb1+h1Zm5YqMqa12am/1+xt2W1ulm+/z70232X5Z212W102X5Z250222W102X5Z21glCXE123mmZuWbWXcWX4";

const CodeRun kRuns[] = {
    {0x0000, Kind::Ignored, 0, 0x0, 0, {}, 0x00},
    {0x0009, Kind::Unprintable, 0, 0x0, 2, {0x08, 0x02}, 0x00},
    {0x0041, Kind::Simple, 2, 0x4AFE, 0, {}, 0x00},
    {0x0300, Kind::Modifier, 0, 0x0, 0, {}, 0x0B},
    {0x3041, Kind::Kana, 2, 0x7F02, 1, {0x02}, 0x02},
    {0xE000, Kind::Simple, 4, 0xFDFFA0FC, 0, {}, 0x00},
    {0xE001, Kind::International, 4, 0xFDFFA0FC, 1, {0x43}, 0x00},
    {0xE002, Kind::Simple, 4, 0xFDFFA0FD, 0, {}, 0x00},
    {0xE003, Kind::International, 4, 0xFDFFA0FD, 1, {0x43}, 0x00},
    {0xE004, Kind::Simple, 4, 0xFDFFA0FE, 0, {}, 0x00},
    {0xE005, Kind::International, 4, 0xFDFFA0FE, 1, {0x43}, 0x00},
    {0xE006, Kind::Simple, 4, 0xFDFFA0FF, 0, {}, 0x00},
    {0xE007, Kind::International, 4, 0xFDFFA0FF, 1, {0x43}, 0x00},
    {0xE008, Kind::Simple, 4, 0xFDFFA102, 0, {}, 0x00},
    {0xE009, Kind::International, 4, 0xFDFFA102, 1, {0x43}, 0x00},
    {0xE00A, Kind::Simple, 4, 0xFDFFA103, 0, {}, 0x00},
    {0xE00B, Kind::International, 4, 0xFDFFA103, 1, {0x43}, 0x00},
    {0xF900, Kind::International, 8, 0x0102030405060708, 3, {0x01, 0x02, 0x03}, 0x00},
};

TEST(GeneralSortOrderRuns, PackedRunsReadBackAsTheScriptMadeThem) {
  const auto runs = UnpackRuns(PackedRuns{std::size(kRuns), std::strlen(kPacked), kPacked});
  ASSERT_EQ(runs.size(), std::size(kRuns));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const CodeRun &got = runs[i], &want = kRuns[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(got.first, want.first);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.inlineLength, want.inlineLength);
    EXPECT_EQ(got.inlineCode, want.inlineCode);
    EXPECT_EQ(got.extraLength, want.extraLength);
    EXPECT_EQ(0, std::memcmp(got.extra, want.extra, sizeof got.extra));
    EXPECT_EQ(got.flag, want.flag);
  }
}

// Unpacked as far as asked (stopping inside the repeated group too): each stop holds the
// runs up to the first one past the character, as the whole table has them.
TEST(GeneralSortOrderRuns, UnpackedAsFarAsAsked) {
  const PackedRuns packed{std::size(kRuns), std::strlen(kPacked), kPacked};
  jet::general_sort_order::RunUnpacker unpacker(packed);
  for (char16_t c : {u'\0', u'\x41', u'\x300', u'\xE003', u'\xE004', u'\xE00A', u'\xF8FF', u'\xFFFF'}) {
    SCOPED_TRACE(int(c));
    unpacker.unpackPast(c);
    const auto& runs = unpacker.runs();
    std::size_t past = 0;
    while (past < std::size(kRuns) && kRuns[past].first <= c) ++past;
    ASSERT_EQ(runs.size(), std::min(past + 1, std::size(kRuns)));
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].first, kRuns[i].first);
      EXPECT_EQ(runs[i].inlineCode, kRuns[i].inlineCode);
    }
  }
}

// The last two bytes of a code run 02..FF; the bytes above them stay.
TEST(GeneralSortOrderRuns, CodesStepThroughTheirLastTwoBytes) {
  struct Case {
    std::uint64_t code, steps, stepped;
  } const cases[] = {
      {0x4A02, 1, 0x4A03}, {0x4AFE, 1, 0x4AFF}, {0x4AFF, 1, 0x4B02}, {0x4AFE, 256, 0x4C02},
      {0xFDFFA0FF, 1, 0xFDFFA102}, {0x0102030405FFFE, 1, 0x0102030405FFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(jet::general_sort_order::SteppedCode(c.code, c.steps), c.stepped) << std::hex << c.code;
}

TEST(GeneralSortOrderRuns, DamagedPackedRunsAreRefused) {
  const std::string packed = kPacked;
  struct Case {
    const char* what;
    std::string digits;
    std::size_t count;
  } const cases[] = {
      {"cut short", packed.substr(0, packed.size() - 3), std::size(kRuns)},
      {"more runs than digits", packed, std::size(kRuns) + 1},
      {"digits left over", packed, std::size(kRuns) - 1},
      {"not a digit", "25IY8\"2m3G", 3},
      {"a number beyond 64 bits", std::string(14, '/') + "1", 1},
      {"no shape for the first run", "1", 1},
      {"a repeat past the count", "25" "0" "1" "9" "1", 3},
      {"past U+FFFF", "25" "/////1", 2},
      {"nothing", "", 0},
  };
  for (const auto& c : cases) {
    try {
      UnpackRuns(PackedRuns{c.count, c.digits.size(), c.digits.data()});
      ADD_FAILURE() << c.what << ": read";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), text::ErrorKind::Internal) << c.what;
    }
  }
}

}  // namespace
