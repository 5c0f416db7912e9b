/*
 * Converts text between its stored bytes, UTF-16 and UTF-8, and folds names for comparison.
 * Decoding looks for the FF FE marker and either walks the alternating runs or copies plain UCS-2;
 * encoding chooses between the same two forms. The way to UTF-8 goes through WriteUtf8, which
 * hands blocks of units to a vector routine where the processor has one and converts the remaining
 * characters singly. The Into and Append functions work in the caller's string, and the functions
 * that return a string wrap them.
 */
#include "jet/text_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/ascii_blocks.h"

namespace jet {

namespace {

// Widens `count` one-byte characters to UTF-16 units.
void Widen(const std::uint8_t* from, std::size_t count, char16_t* to) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Interleaving with zero bytes makes each byte the low half of a unit, so 0x41 becomes 0x0041.
  // Of 20 characters, 16 go through here and the last 4 through the plain loop.
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; i < count; ++i) to[i] = static_cast<char16_t>(from[i]);
}

}  // namespace

void DecodeUcs2Into(std::span<const std::uint8_t> stored, std::u16string& out) {
  // An odd last byte is dropped by the division.
  const std::size_t n = stored.size() / 2;
  out.resize(n);
  const std::uint8_t* p = stored.data();
  if constexpr (std::endian::native == std::endian::little) {
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (n) std::memcpy(out.data(), p, 2 * n);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  }
}

std::u16string DecodeUcs2(std::span<const std::uint8_t> stored) {
  std::u16string out;
  DecodeUcs2Into(stored, out);
  return out;
}

// Without the marker the bytes are plain UCS-2. With it, the first run is of one-byte characters:
// FF FE 41 00 16 04 00 42 gives U+0041, then U+0416 from the two-byte run, then U+0042.
void DecodeTextInto(std::span<const std::uint8_t> stored, std::u16string& out) {
  if (stored.size() < 2 || stored[0] != 0xFF || stored[1] != 0xFE) {
    DecodeUcs2Into(stored, out);
    return;
  }
  out.resize(stored.size());  // never more characters than bytes
  const std::uint8_t* p = stored.data();
  const std::size_t size = stored.size();
  char16_t* o = out.data();
  std::size_t n = 0;
  std::size_t i = 2;
  // Runs of one-byte characters and of two-byte characters, each ended by a 0x00 byte.
  while (i < size) {
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(p + i, 0, size - i));
    const std::size_t end = zero ? static_cast<std::size_t>(zero - p) : size;
    Widen(p + i, end - i, o + n);
    n += end - i;
    if (!zero) break;
    i = end + 1;
    // Only the first byte of a pair is tested, so a 0x00 there ends the run, while a 0x00 as the
    // second byte of a pair is part of the character.
    while (i < size && p[i] != 0x00) {
      if (i + 1 >= size) {  // odd trailing byte: ignore
        i = size;
        break;
      }
      o[n++] = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
      i += 2;
    }
    ++i;  // the 0x00 that starts the next one-byte run
  }
  out.resize(n);
}

std::u16string DecodeText(std::span<const std::uint8_t> stored) {
  std::u16string out;
  DecodeTextInto(stored, out);
  return out;
}

bool BeginsWithMarker(std::u16string_view text) { return !text.empty() && text.front() == 0xFEFF; }

// Text without a leading U+FEFF can fall back on plain UCS-2, which holds any unit. With one, a
// unit such as U+0100 is refused, as its low byte 0x00 would be read as the end of the run.
bool HasStoredForm(std::u16string_view text) {
  if (!BeginsWithMarker(text)) return true;
  for (char16_t c : text)
    if (c == 0 || (c > 0xFF && (c & 0xFF) == 0)) return false;
  return true;
}

std::vector<std::uint8_t> EncodeMarkedText(std::u16string_view text) {
  std::vector<std::uint8_t> out{0xFF, 0xFE};
  // The worst case for a character is a toggle byte and two bytes of its own.
  out.reserve(2 + 3 * text.size());
  // The state starts as the decoder's does. U+FEFF followed by U+0041 therefore becomes FF FE, 00,
  // FF FE, 00, 41, the first 00 leaving an empty one-byte run.
  bool oneByteRun = true;
  for (char16_t c : text) {
    const bool oneByte = c <= 0xFF;
    if (oneByte != oneByteRun) {
      out.push_back(0x00);
      oneByteRun = oneByte;
    }
    out.push_back(static_cast<std::uint8_t>(c));
    if (!oneByte) out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// Text that begins with U+FEFF is marked whatever `compress` says. Otherwise "Ab" becomes FF FE 41
// 62 when compressed and 41 00 62 00 when not. U+0000 rules out the one-byte form because it would
// be read as a toggle, and empty text gives no bytes.
std::vector<std::uint8_t> EncodeText(std::u16string_view text, bool compress) {
  if (BeginsWithMarker(text)) return EncodeMarkedText(text);
  std::vector<std::uint8_t> out;
  const bool oneByte = compress && !text.empty() && text.size() <= 1024 &&
                       std::all_of(text.begin(), text.end(), [](char16_t c) { return c != 0 && c <= 0xFF; });
  if (oneByte) {
    out.reserve(text.size() + 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    for (char16_t c : text) out.push_back(static_cast<std::uint8_t>(c));
    return out;
  }
  out.resize(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(text[i]);
    out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
  return out;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Text of the scripts below U+0800 (Latin, Greek, Cyrillic, Hebrew, Arabic, ...) beside
// ASCII, eight units at a time: each unit's two-byte form is made in place, then one
// byte shuffle drops the second byte of the ASCII ones. The shuffle needs SSSE3, which
// the processor is asked for once.
struct TwoByteShuffles {
  alignas(16) std::uint8_t shuffle[256][16];  // by the mask of ASCII units (bit k: unit k)
  std::uint8_t length[256];
};

// Built on first use and then shared. For mask 0x01 the first unit keeps only byte 0 and the other
// seven keep both, so the shuffle starts 0, 2, 3, 4, 5 and the length is 15.
const TwoByteShuffles& Shuffles() {
  static const TwoByteShuffles table = [] {
    TwoByteShuffles t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned at = 0;
      for (unsigned k = 0; k < 8; ++k) {
        t.shuffle[mask][at++] = static_cast<std::uint8_t>(2 * k);
        if (!(mask & (1u << k))) t.shuffle[mask][at++] = static_cast<std::uint8_t>(2 * k + 1);
      }
      t.length[mask] = static_cast<std::uint8_t>(at);
      for (; at < 16; ++at) t.shuffle[mask][at] = 0x80;  // a zero byte
    }
    return t;
  }();
  return table;
}

// Converts whole blocks of units below U+0800 at `i`; writes 16 bytes per block, within
// the room of three bytes per unit the caller has.
__attribute__((target("ssse3"))) void WriteTwoByteBlocks(std::u16string_view units, std::size_t& i, char*& out) {
  const TwoByteShuffles& table = Shuffles();
  for (; i + 8 <= units.size(); i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
    const __m128i zero = _mm_setzero_si128();
    // A block with any unit of U+0800 or above ends the run with `i` still at that block, so none
    // of its units is lost to the caller.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))), zero)) != 0xFFFF)
      return;
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    // The lead byte goes in the low half of each lane and the trail byte in the high half, so they
    // are stored in UTF-8 order. U+0416 gives lead 0xD0 and trail 0x96.
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
    const __m128i trail = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i twoBytes = _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
    const __m128i forms = _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, twoBytes));
    // Packing narrows each all-ones lane to 0xFF, and the zero operand clears the upper eight
    // bits, so the mask stays below 256 and fits the table.
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii, zero)));
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(table.shuffle[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(forms, shuffle));
    // The store above wrote 16 bytes, but only the useful ones are stepped over; what follows them
    // is overwritten or lies beyond the returned length.
    out += table.length[mask];
  }
}

void WriteTwoByteBlocksWhereSupported(std::u16string_view units, std::size_t& i, char*& out) {
  static const bool supported = __builtin_cpu_supports("ssse3");
  if (supported) WriteTwoByteBlocks(units, i, out);
}
#else
// Leaving `i` and the output untouched passes all the text to the character-by-character
// conversion.
void WriteTwoByteBlocksWhereSupported(std::u16string_view, std::size_t&, char*&) {}
#endif

}  // namespace

std::size_t WriteUtf8(char* out, std::u16string_view text) {
  const char* end = text::ConvertByBlocks(text, out, WriteTwoByteBlocksWhereSupported, [](std::u16string_view units, std::size_t& i, char* p) {
    std::uint32_t c = units[i++];
    if (c < 0x800) {
      // One or two bytes without a branch on which (Latin beside Cyrillic, Greek, ...):
      // the second byte is written either way and overwritten by the next character.
      const bool two = c >= 0x80;
      p[0] = static_cast<char>(two ? (0xC0 | (c >> 6)) : c);
      p[1] = static_cast<char>(0x80 | (c & 0x3F));
      return p + (two ? 2 : 1);
    }
    // A pair takes two units: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The bounds
    // test comes first, so a high surrogate at the end falls to the next branch and becomes
    // U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
      return p;
    }
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
    return p;
  });
  return static_cast<std::size_t>(end - out);
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  const std::size_t at = out.size();
  // A surrogate pair needs 4 bytes where 6 are set aside. The second resize cuts the string to
  // what was written.
  out.resize(at + 3 * text.size());  // at most 3 bytes per UTF-16 unit
  out.resize(at + WriteUtf8(out.data() + at, text));
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf8(out, text);
  return out;
}

std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::uint32_t c = 0xFFFD;
    int extra = 0;
    if (b < 0x80) { c = b; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else { out.push_back(0xFFFD); ++i; continue; }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    // Only one byte is skipped after a broken sequence, so a good character behind it survives: E2
    // 82 41 gives U+FFFD twice and then U+0041.
    if (!ok) { out.push_back(0xFFFD); ++i; continue; }
    i += static_cast<std::size_t>(extra) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The folded name keeps its length, as each unit is replaced by one unit. U+00F7 is left alone
// because it is the division sign, not a letter, and U+00FF because its capital lies outside
// Latin-1. U+0450 to U+045F sit 80 above their capitals, not 32.
std::u16string FoldName(std::u16string_view name) {
  std::u16string out(name);
  for (auto& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c = static_cast<char16_t>(c - 32);
    else if (c >= 0x430 && c <= 0x44F) c = static_cast<char16_t>(c - 32);
    else if (c >= 0x450 && c <= 0x45F) c = static_cast<char16_t>(c - 80);
  }
  return out;
}

}  // namespace jet
