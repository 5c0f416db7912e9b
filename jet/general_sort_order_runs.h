#pragma once
// The runs of characters the General sort order's code tables are made of, and the
// packed form the generated tables keep them in (jet/general_sort_order_table.cpp,
// general_sort_order_table_2010.cpp, written by scripts/make_general_sort_order.py):
// a string of numbers, each in little-endian digits of 5 bits, a digit standing for
// 32 more when another follows. Per run: 1 + the distance from the run before less one,
// doubled, plus one when its shape follows; the shape when it differs from the run
// before (kind | inline length << 3 | accent length << 7 | flag << 9, then the accent
// bytes); for an inline code its difference from the code the run before continues to
// (doubled; odd for a negative one). A 0 in place of a run is a repeat mark: the
// numbers of the next G runs stand for G runs T times over (G and T follow the 0).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace jet::general_sort_order {

enum class Kind : std::uint8_t {
  Simple,         // inline code only
  International,  // inline code, and an accent code after the text
  Unprintable,    // left out of the text; listed by position after it
  Modifier,       // combining mark: adds `flag` to the accent code before it
  Kana,           // inline code, optional accent code, and a 2-bit flag
  Ignored,        // no trace in the key
  HighSurrogate,  // codes computed from the code unit
  LowSurrogate,
};

// Characters from `first` up to the next run's first share a kind and accent bytes;
// a run's inline code belongs to `first` and steps by one for each later character
// (SteppedCode).
struct CodeRun {
  char16_t first = 0;
  Kind kind = Kind::Ignored;
  std::uint8_t inlineLength = 0;  // 0..8 bytes, big-endian in inlineCode
  std::uint64_t inlineCode = 0;
  std::uint8_t extraLength = 0;   // accent bytes (International, Kana) or unprintable codes
  std::uint8_t extra[3] = {};
  std::uint8_t flag = 0;          // Modifier: added to the accent code; Kana: 2 or 3
};

// The inline code `steps` characters after `code` in a run of codes of two bytes or
// more: the last two bytes run 02..FF (the lower one from 02 to FF, then the upper one
// steps); the bytes above them stay.
constexpr std::uint64_t SteppedCode(std::uint64_t code, std::uint64_t steps) {
  const std::uint64_t low = code & 0xFFFF;
  const std::uint64_t n = (low >> 8) * 254 + (low & 0xFF) - 2 + steps;
  return (code & ~std::uint64_t{0xFFFF}) | (n / 254) << 8 | (n % 254 + 2);
}

struct PackedRuns {
  std::size_t count;   // runs
  std::size_t length;  // characters of `digits`
  const char* digits;
};

extern const PackedRuns kPackedRuns;      // Access 2000-2007
extern const PackedRuns kPackedRuns2010;  // Access 2010 and later

// Unpacks a packed table's runs in order, only as far as asked: the texts of a file
// mostly need the runs of a few scripts, the first quarter of the table or less.
class RunUnpacker {
 public:
  explicit RunUnpacker(const PackedRuns& packed);
  ~RunUnpacker();
  RunUnpacker(const RunUnpacker&) = delete;
  RunUnpacker& operator=(const RunUnpacker&) = delete;

  // Unpacks until a run starts after `c`, or to the end. Runs unpacked before stay where
  // they are (room for every run is taken at once). Error when the table is damaged.
  void unpackPast(char16_t c);
  // The runs so far, in order of `first`; the first starts at U+0000.
  const std::vector<CodeRun>& runs() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Every run of a packed table.
std::vector<CodeRun> UnpackRuns(const PackedRuns& packed);

}  // namespace jet::general_sort_order
