#include "jet/general_sort_order.h"

#include <array>
#include <cstdio>
#include <memory>

namespace jet::general_sort_order {

namespace {

constexpr std::uint8_t kSurrogateExtra = 0x3F;

void SetInline(CharCode& code, std::uint32_t value, std::uint8_t length) {
  code.inlineLength = length;
  for (std::uint8_t i = 0; i < length; ++i)
    code.inlineBytes[i] = static_cast<std::uint8_t>(value >> (8 * (length - 1 - i)));
}

// Surrogate halves sort by a code computed from the code unit, with one accent byte.
CharCode SurrogateCode(char16_t c, bool high) {
  int offset;
  if (high) {
    offset = 10238;
  } else {
    const int inBlock = (c - 0xDC00) % 1024;
    offset = inBlock < 8 ? 9992 : inBlock < 8 + 254 ? 9990 : inBlock < 8 + 2 * 254 ? 9988 : inBlock < 8 + 3 * 254 ? 9986 : 9984;
  }
  CharCode code;
  code.kind = Kind::International;
  SetInline(code, static_cast<std::uint32_t>(c - offset), 2);
  code.extraLength = 1;
  code.extra[0] = kSurrogateExtra;
  return code;
}

// The run of every code unit (128 KB, made on first use).
const std::uint16_t* RunOfCodeUnit() {
  static const std::unique_ptr<std::uint16_t[]> runs = [] {
    auto all = std::make_unique<std::uint16_t[]>(0x10000);
    std::size_t r = 0;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
      while (r + 1 < kRunCount && kRuns[r + 1].first <= c) ++r;
      all[c] = static_cast<std::uint16_t>(r);
    }
    return all;
  }();
  return runs.get();
}

CharCode Resolve(char16_t c) {
  const CodeRun& run = kRuns[RunOfCodeUnit()[c]];
  if (run.kind == Kind::HighSurrogate || run.kind == Kind::LowSurrogate)
    return SurrogateCode(c, run.kind == Kind::HighSurrogate);
  CharCode code;
  code.kind = run.kind;
  code.extraLength = run.extraLength;
  code.extra[0] = run.extra[0];
  code.extra[1] = run.extra[1];
  code.flag = run.flag;
  std::uint32_t value = run.inlineCode;
  if (const std::uint32_t step = c - run.first; step > 0) {
    // Two-byte codes of a run: the low byte runs 02..FF.
    const std::uint32_t n = (value >> 8) * 254 + ((value & 0xFF) - 2) + step;
    value = (n / 254) << 8 | (n % 254 + 2);
  }
  SetInline(code, value, run.inlineLength);
  return code;
}

const std::array<CharCode, 256>& Latin1Codes() {
  static const std::array<CharCode, 256> codes = [] {
    std::array<CharCode, 256> all;
    for (std::size_t c = 0; c < all.size(); ++c) all[c] = Resolve(static_cast<char16_t>(c));
    return all;
  }();
  return codes;
}

}  // namespace

CharCode CodeOf(char16_t c) { return c < 256 ? Latin1Codes()[c] : Resolve(c); }

bool IsEncoded(SortOrderId order) { return order.language == 0 || (order.language == 0x0409 && order.version == 0); }

std::string SortOrderName(SortOrderId order) {
  struct Named {
    std::uint16_t language;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {0x0401, "Arabic"},   {0x0404, "Chinese (Taiwan)"}, {0x0405, "Czech"},     {0x0406, "Danish/Norwegian"},
      {0x0408, "Greek"},    {0x040D, "Hebrew"},           {0x040E, "Hungarian"}, {0x040F, "Icelandic"},
      {0x0411, "Japanese"}, {0x0412, "Korean"},           {0x0413, "Dutch"},     {0x0415, "Polish"},
      {0x0419, "Cyrillic"}, {0x041B, "Slovak"},           {0x041D, "Swedish/Finnish"}, {0x041E, "Thai"},
      {0x041F, "Turkish"},  {0x0424, "Slovenian"},        {0x0425, "Estonian"},  {0x0426, "Latvian"},
      {0x0427, "Lithuanian"}, {0x0804, "Chinese (PRC)"},  {0x040A, "Spanish (traditional)"},
  };
  if (order.language == 0x0409) {
    if (order.version == 0) return "General (Access 2000-2007)";
    if (order.version == 1) return "General (Access 2010 and later)";
  }
  for (const Named& n : kNames)
    if (n.language == order.language) return n.name;
  char text[48];
  std::snprintf(text, sizeof text, "language 0x%04X version %u", order.language, unsigned(order.version));
  return text;
}

}  // namespace jet::general_sort_order
