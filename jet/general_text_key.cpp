#include "jet/general_text_key.h"

#include <algorithm>
#include <cstring>

#include "jet/general_sort_order.h"

namespace jet {

namespace {

using general_sort_order::CharCode;
using general_sort_order::CodeOf;
using general_sort_order::Kind;

constexpr std::uint8_t kEndText = 0x01, kEndKey = 0x00;
constexpr std::uint8_t kAccentPlaceholder = 0x02;
constexpr std::uint8_t kUnprintableMark = 0x06;
constexpr std::uint8_t kKanaFlagsStart = 0x80, kKanaFlagDefault = 0x03, kKanaAndUnprintable = 0xFF;
constexpr std::uint8_t kKanaFlagsEnd[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};

std::u16string_view WithoutTrailingSpaces(std::u16string_view text) {
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// Accent codes: one per character up to the last accented one (placeholders for the
// plain ones); a combining mark adds to the code before it.
struct Accents {
  KeyBuffer bytes;
  std::size_t chars = 0;        // characters the codes stand for
  std::size_t markPrefix = 0;   // 1 when a combining mark came before any accent
  bool started = false;

  void add(std::size_t charOffset, const CharCode& code) {
    started = true;
    if (chars < charOffset) {
      bytes.append(charOffset - chars, kAccentPlaceholder);
      chars = charOffset;
    }
    if (code.kind != Kind::Modifier) {
      bytes.append(code.extra, code.extraLength);
      ++chars;
    } else if (!bytes.empty()) {
      bytes.back() = static_cast<std::uint8_t>(bytes.back() + code.flag);
    } else {
      bytes.push_back(code.flag);
      markPrefix = 1;
    }
  }
  // Position an unprintable character at `charOffset` is recorded with.
  std::size_t position(std::size_t charOffset) const {
    return started ? bytes.size() + (charOffset - chars) - markPrefix : charOffset;
  }
};

void AppendKanaFlags(KeyBuffer& out, KeyBuffer& flags) {
  std::size_t n = flags.size();
  while (n > 0 && flags[n - 1] == kKanaFlagDefault) --n;
  std::uint8_t packed = kKanaFlagsStart;
  int inByte = 0;
  for (std::size_t i = 0; i < n; ++i) {
    packed = static_cast<std::uint8_t>(packed | flags[i] << ((2 - inByte) * 2));
    if (++inByte == 3) {
      out.push_back(packed);
      packed = kKanaFlagsStart;
      inByte = 0;
    }
  }
  if (inByte > 0) out.push_back(packed);
  out.append(kKanaFlagsEnd, sizeof kKanaFlagsEnd);
}

// The inline codes of a text, one byte at a time, kEndText after the last. Where an
// inline byte could be taken for kEndText (a few codes of the 2010 edition, surrogate
// halves) the stream stops with kUndecided.
class InlineBytes {
 public:
  static constexpr int kUndecided = -1;
  InlineBytes(std::u16string_view text, general_sort_order::Edition edition) : text_(text), edition_(edition) {}

  int next() {
    while (byte_ == code_.inlineLength) {
      if (pos_ == text_.size()) return kEndText;
      const char16_t c = text_[pos_++];
      if (c >= 0xD800 && c <= 0xDFFF) return kUndecided;
      code_ = CodeOf(c, edition_);
      byte_ = 0;
      inlineOnly_ = inlineOnly_ && (code_.kind == Kind::Simple || code_.kind == Kind::Ignored);
    }
    const std::uint8_t b = code_.inlineBytes[byte_++];
    return b > kEndText ? b : kUndecided;
  }
  // Whether the key is the inline codes alone (no accents, unprintable characters, kana).
  bool inlineOnly() const { return inlineOnly_; }

 private:
  std::u16string_view text_;
  general_sort_order::Edition edition_;
  std::size_t pos_ = 0;
  CharCode code_;
  std::uint8_t byte_ = 0;
  bool inlineOnly_ = true;
};

}  // namespace

void AppendGeneralTextKey(KeyBuffer& out, std::u16string_view text, bool ascending, std::size_t maxChars,
                          general_sort_order::Edition edition) {
  text = WithoutTrailingSpaces(text.substr(0, std::min(text.size(), maxChars)));
  const std::size_t from = out.size();
  Accents accents;
  KeyBuffer unprintable, kanaFlags;
  std::size_t charOffset = 0;  // characters with an inline code so far
  for (char16_t c : text) {
    const CharCode code = CodeOf(c, edition);
    const std::size_t current = charOffset;
    if (code.inlineLength) {
      out.append(code.inlineBytes, code.inlineLength);
      ++charOffset;
    }
    switch (code.kind) {
      case Kind::Simple:
      case Kind::Ignored:
        break;
      case Kind::International:
      case Kind::Modifier:
        accents.add(current, code);
        break;
      case Kind::Kana:
        if (code.extraLength) accents.add(current, code);
        kanaFlags.push_back(code.flag);
        break;
      case Kind::Unprintable: {
        const std::size_t at = 7 + 4 * accents.position(current);
        unprintable.push_back(static_cast<std::uint8_t>(0x80 | ((at >> 8) & 0x7F)));
        unprintable.push_back(static_cast<std::uint8_t>(at));
        unprintable.push_back(kUnprintableMark);
        unprintable.append(code.extra, code.extraLength);
        break;
      }
      default:
        break;
    }
  }
  out.push_back(kEndText);
  // Trailing placeholders carry nothing.
  while (!accents.bytes.empty() && accents.bytes.back() <= kAccentPlaceholder) accents.bytes.pop_back();
  out.append(accents.bytes.data(), accents.bytes.size());
  if (!kanaFlags.empty() || !unprintable.empty()) {
    out.push_back(kEndText);
    out.push_back(kEndText);
    if (!kanaFlags.empty()) {
      AppendKanaFlags(out, kanaFlags);
      if (!unprintable.empty()) out.push_back(kKanaAndUnprintable);
    }
    if (!unprintable.empty()) {
      out.push_back(kEndText);
      out.append(unprintable.data(), unprintable.size());
    }
  }
  if (!ascending) {
    out.push_back(kEndKey);
    for (std::size_t i = from; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
  }
  out.push_back(kEndKey);
}

int CompareGeneralText(std::u16string_view a, std::u16string_view b, general_sort_order::Edition edition) {
  a = WithoutTrailingSpaces(a);
  b = WithoutTrailingSpaces(b);
  // Keys start with the inline codes and kEndText: where those differ, they decide.
  InlineBytes x(a, edition), y(b, edition);
  for (;;) {
    const int p = x.next(), q = y.next();
    if (p == InlineBytes::kUndecided || q == InlineBytes::kUndecided) break;
    if (p != q) return p < q ? -1 : 1;
    if (p == kEndText) {
      if (x.inlineOnly() && y.inlineOnly()) return 0;
      break;
    }
  }
  KeyBuffer kx, ky;
  AppendGeneralTextKey(kx, a, true, a.size(), edition);
  AppendGeneralTextKey(ky, b, true, b.size(), edition);
  const int r = std::memcmp(kx.data(), ky.data(), std::min(kx.size(), ky.size()));
  if (r != 0) return r < 0 ? -1 : 1;
  return kx.size() < ky.size() ? -1 : kx.size() > ky.size() ? 1 : 0;
}

}  // namespace jet
