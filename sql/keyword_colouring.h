#pragma once
// Colouring SQL keywords in the editor Memo1 after Enter or the space bar: the whole
// text black, then every whole word equal to a keyword (any letter case) blue.
#include <cstdint>

#include "sql/text_object_model.h"

namespace sql {

constexpr std::uint32_t kTextColour = 0x000000;
constexpr std::uint32_t kKeywordColour = 0xFF0000;  // blue in 0x00BBGGRR

constexpr int vkReturn = 13;
constexpr int vkSpace = 32;

// One colouring pass over the whole document.
void ColourKeywords(TextDocument& document);

// The key-release handler of Memo1: a pass for key 13 or 32 when `document` is there.
void Memo1KeyUp(int key, TextDocument* document);

}  // namespace sql
