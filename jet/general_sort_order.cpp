#include "jet/general_sort_order.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace jet::general_sort_order {

namespace {

constexpr std::uint8_t kSurrogateExtra = 0x3F;

void SetInline(CharCode& code, std::uint64_t value, std::uint8_t length) {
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

// One edition's runs, the run of every code unit in blocks of 256 made as text first
// reaches them (the texts of a few scripts need a few blocks, not all 256), and the
// codes of Latin-1, made on first use. Threads may share the table: a block is made
// under a lock and published whole.
struct EditionTable {
  // The runs, unpacked as blocks need them (under `making`); those unpacked never move.
  mutable RunUnpacker unpacker;
  const std::vector<CodeRun>& runs;
  mutable std::array<std::atomic<const std::uint16_t*>, 256> runBlocks{};
  mutable std::array<std::unique_ptr<std::uint16_t[]>, 256> blocks;  // owns what runBlocks names
  mutable std::mutex making;
  std::array<CharCode, 256> latin1;
  explicit EditionTable(const PackedRuns& packed) : unpacker(packed), runs(unpacker.runs()) {
    for (std::size_t c = 0; c < latin1.size(); ++c) latin1[c] = resolve(static_cast<char16_t>(c));
  }
  std::size_t runOf(char16_t c) const {
    const std::uint16_t* block = runBlocks[c >> 8].load(std::memory_order_acquire);
    if (!block) block = makeBlock(c >> 8);
    return block[c & 0xFF];
  }
  const std::uint16_t* makeBlock(std::size_t high) const {
    const std::lock_guard<std::mutex> hold(making);
    if (const std::uint16_t* made = runBlocks[high].load(std::memory_order_relaxed)) return made;
    auto block = std::make_unique<std::uint16_t[]>(256);
    const std::uint32_t first = static_cast<std::uint32_t>(high) << 8;
    unpacker.unpackPast(static_cast<char16_t>(first + 255));
    // The run holding the block's first code unit, then along the runs.
    std::size_t r = static_cast<std::size_t>(
        std::upper_bound(runs.begin(), runs.end(), first, [](std::uint32_t v, const CodeRun& run) { return v < run.first; }) -
        runs.begin());
    r = r == 0 ? 0 : r - 1;
    for (std::uint32_t k = 0; k < 256; ++k) {
      while (r + 1 < runs.size() && runs[r + 1].first <= first + k) ++r;
      block[k] = static_cast<std::uint16_t>(r);
    }
    blocks[high] = std::move(block);
    runBlocks[high].store(blocks[high].get(), std::memory_order_release);
    return blocks[high].get();
  }
  CharCode resolve(char16_t c) const {
    const CodeRun& run = runs[runOf(c)];
    if (run.kind == Kind::HighSurrogate || run.kind == Kind::LowSurrogate)
      return SurrogateCode(c, run.kind == Kind::HighSurrogate);
    CharCode code;
    code.kind = run.kind;
    code.extraLength = run.extraLength;
    std::copy_n(run.extra, sizeof run.extra, code.extra);
    code.flag = run.flag;
    const std::uint64_t step = c - run.first;
    SetInline(code, step > 0 ? SteppedCode(run.inlineCode, step) : run.inlineCode, run.inlineLength);
    return code;
  }
};

const EditionTable& TableOf(Edition edition) {
  if (edition == Edition::Access2010) {
    static const EditionTable table(kPackedRuns2010);
    return table;
  }
  static const EditionTable table(kPackedRuns);
  return table;
}

}  // namespace

CharCode CodeOf(char16_t c, Edition edition) {
  const EditionTable& table = TableOf(edition);
  return c < 256 ? table.latin1[c] : table.resolve(c);
}

std::optional<Edition> EditionOf(SortOrderId order) {
  if (order.language == 0 || (order.language == 0x0409 && order.version == 0)) return Edition::Access2000;
  if (order.language == 0x0409 && order.version == 1) return Edition::Access2010;
  return std::nullopt;
}

bool IsEncoded(SortOrderId order) { return EditionOf(order).has_value(); }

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
