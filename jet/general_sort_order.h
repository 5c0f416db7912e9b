#pragma once
// Character codes of the "General" text sort order for the whole Basic Multilingual
// Plane, in its two editions: Access 2000-2007 (1033 version 0, what Jet 4 files name)
// and Access 2010 and later (1033 version 1, named by ACE files made since). Both are
// kept as packed runs of characters (jet/general_sort_order_runs.h), unpacked on first
// use; one key layout serves both.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "jet/general_sort_order_runs.h"

namespace jet::general_sort_order {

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
