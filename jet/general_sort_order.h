#pragma once
// Character codes of the "General" text sort order for the whole Basic Multilingual
// Plane, in its two editions: Access 2000-2007 (1033 version 0, what Jet 4 files name)
// and Access 2010 and later (1033 version 1, named by ACE files made since). Both are
// kept as runs of characters (jet/general_sort_order_table.cpp and
// general_sort_order_table_2010.cpp, written by scripts/make_general_sort_order.py);
// one key layout serves both.
#include <cstddef>
#include <cstdint>
#include <optional>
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
  std::uint8_t inlineLength;  // 0..8 bytes, big-endian in inlineCode
  std::uint64_t inlineCode;
  std::uint8_t extraLength;   // accent bytes (International, Kana) or unprintable codes
  std::uint8_t extra[3];
  std::uint8_t flag;          // Modifier: added to the accent code; Kana: 2 or 3
};

extern const CodeRun kRuns[];  // Access 2000-2007
extern const std::size_t kRunCount;
extern const CodeRun kRuns2010[];  // Access 2010 and later
extern const std::size_t kRunCount2010;

enum class Edition : std::uint8_t {
  Access2000,  // 1033 version 0
  Access2010,  // 1033 version 1
};

// The resolved code of one UTF-16 code unit.
struct CharCode {
  Kind kind = Kind::Ignored;
  std::uint8_t inlineLength = 0;
  std::uint8_t inlineBytes[8] = {};
  std::uint8_t extraLength = 0;
  std::uint8_t extra[3] = {};
  std::uint8_t flag = 0;
};

CharCode CodeOf(char16_t c, Edition edition = Edition::Access2000);

// A sort order as a file names it: a language id and a version.
struct SortOrderId {
  std::uint16_t language = 0x0409;
  std::uint8_t version = 0;
};

// The edition of the General sort order a file names; nullopt for any other sort
// order (0 is what some writers leave, read as Access 2000-2007).
std::optional<Edition> EditionOf(SortOrderId order);
// True for a sort order one of the editions gives.
bool IsEncoded(SortOrderId order);
// "General (Access 2010 and later)", "Cyrillic", "language 0x0422 version 0", ...
std::string SortOrderName(SortOrderId order);

}  // namespace jet::general_sort_order
