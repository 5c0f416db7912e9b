#pragma once
// Character codes of the Jet 4 "General" text sort order (Access 2000-2007, 1033
// version 0) for the whole Basic Multilingual Plane, kept as runs of characters
// (jet/general_sort_order_table.cpp, written by scripts/make_general_sort_order.py).
#include <cstddef>
#include <cstdint>
#include <string>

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
// a run's inline code belongs to `first` and steps by one for each later character,
// a two-byte code's low byte running 02..FF before the high byte steps.
struct CodeRun {
  char16_t first;
  Kind kind;
  std::uint8_t inlineLength;  // 0..4 bytes, big-endian in inlineCode
  std::uint32_t inlineCode;
  std::uint8_t extraLength;   // accent bytes (International, Kana) or unprintable codes
  std::uint8_t extra[2];
  std::uint8_t flag;          // Modifier: added to the accent code; Kana: 2 or 3
};

extern const CodeRun kRuns[];
extern const std::size_t kRunCount;

// The resolved code of one UTF-16 code unit.
struct CharCode {
  Kind kind = Kind::Ignored;
  std::uint8_t inlineLength = 0;
  std::uint8_t inlineBytes[4] = {};
  std::uint8_t extraLength = 0;
  std::uint8_t extra[2] = {};
  std::uint8_t flag = 0;
};

CharCode CodeOf(char16_t c);

// A sort order as a file names it: a language id and a version.
struct SortOrderId {
  std::uint16_t language = 0x0409;
  std::uint8_t version = 0;
};

// True for the General sort order these codes give (0 is what some writers leave).
bool IsEncoded(SortOrderId order);
// "General (Access 2010 and later)", "Cyrillic", "language 0x0422 version 0", ...
std::string SortOrderName(SortOrderId order);

}  // namespace jet::general_sort_order
