#pragma once
// ASCII text moved between UTF-16 and one-byte forms eight units at a time (SSE2 where
// the processor has it): the common case of the long Latin texts in a table walk.
#include <algorithm>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text {

// Copies the ASCII units at the start of `units` to `out`, one byte each, in whole blocks
// of eight; returns how many it copied (it stops before a block holding another unit,
// and before the last units that fill no block).
inline std::size_t CopyLeadingAscii(std::u16string_view units, char* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= units.size(); i += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
    const __m128i high = _mm_and_si128(block, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(block, block));
  }
#endif
  return i;
}

// Converts `units` into `out`: ASCII in blocks of eight; then `convertBlocks(units, i, out)`,
// which converts whole blocks it has a fast form for (moving `i` and `out` past them);
// then the next units, up to eight, through `convertOne(units, i, out)`, which converts
// the character at `i`, moves `i` past it and returns where its bytes end. Returns
// where the converted text ends.
template <class ConvertBlocks, class ConvertOne>
char* ConvertByBlocks(std::u16string_view units, char* out, ConvertBlocks convertBlocks, ConvertOne convertOne) {
  std::size_t i = 0;
  while (i < units.size()) {
    const std::size_t ascii = CopyLeadingAscii(units.substr(i), out);
    out += ascii;
    i += ascii;
    convertBlocks(units, i, out);
    const std::size_t stop = std::min(units.size(), i + 8);
    while (i < stop) out = convertOne(units, i, out);
  }
  return out;
}

}  // namespace text
