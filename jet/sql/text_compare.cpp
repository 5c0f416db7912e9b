#include "jet/sql/text_compare.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace jet::sql {

namespace {

// Order weight of a folded letter: Ё sorts right after Е, as in the Russian alphabet.
std::uint32_t Weight(char16_t folded) {
  if (folded == 0x401) return 0x415u * 2 + 1;
  return static_cast<std::uint32_t>(folded) * 2;
}

}  // namespace

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const std::uint32_t x = Weight(FoldCase(a[i])), y = Weight(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

namespace {

// Does the bracket class starting at pattern[p] ('[') match c? Sets `next` past ']'.
// A class without its ']' matches nothing.
bool ClassMatches(std::u16string_view pattern, std::size_t p, char16_t c, std::size_t& next, bool& valid) {
  std::size_t i = p + 1;
  bool negate = false;
  if (i < pattern.size() && pattern[i] == u'!') {
    negate = true;
    ++i;
  }
  bool matched = false;
  const char16_t fc = FoldCase(c);
  bool first = true;
  while (i < pattern.size() && (pattern[i] != u']' || first)) {
    first = false;
    char16_t lo = pattern[i];
    if (i + 2 < pattern.size() && pattern[i + 1] == u'-' && pattern[i + 2] != u']') {
      const char16_t hi = pattern[i + 2];
      if (fc >= FoldCase(lo) && fc <= FoldCase(hi)) matched = true;
      i += 3;
    } else {
      if (FoldCase(lo) == fc) matched = true;
      ++i;
    }
  }
  valid = i < pattern.size();
  next = i + 1;
  return valid && (matched != negate);
}

// "*run*" with no wildcard in the run.
bool IsPlainRun(std::u16string_view pattern) {
  return pattern.size() >= 2 && pattern.front() == u'*' && pattern.back() == u'*' &&
         pattern.substr(1, pattern.size() - 2).find_first_of(u"*?#[") == std::u16string_view::npos;
}

// Whether `run` stands anywhere in the text, letter case aside.
bool ContainsRun(std::u16string_view text, std::u16string_view run) {
  if (run.size() > text.size()) return false;
  if (run.empty()) return true;
  // Only ASCII folds to ASCII: a run starting with one is found by two plain compares
  // per character of the text before any folding.
  const char16_t first = FoldCase(run[0]);
  const char16_t lower = first >= u'A' && first <= u'Z' ? static_cast<char16_t>(first + 32) : first;
  const bool ascii = first < 0x80;
  for (std::size_t t = 0; t + run.size() <= text.size(); ++t) {
    const char16_t c = text[t];
    if (ascii ? (c != first && c != lower) : FoldCase(c) != first) continue;
    std::size_t k = 1;
    while (k < run.size() && FoldCase(text[t + k]) == FoldCase(run[k])) ++k;
    if (k == run.size()) return true;
  }
  return false;
}

bool MatchWildcards(std::u16string_view text, std::u16string_view pattern) {
  // Iterative matching with backtracking to the last '*'.
  std::size_t t = 0, p = 0;
  std::size_t starP = std::u16string_view::npos, starT = 0;
  while (t < text.size()) {
    bool step = false;
    std::size_t nextP = p + 1;
    if (p < pattern.size()) {
      const char16_t pc = pattern[p];
      if (pc == u'*') {
        starP = p++;
        starT = t;
        continue;
      }
      if (pc == u'?') step = true;
      else if (pc == u'#') step = text[t] >= u'0' && text[t] <= u'9';
      else if (pc == u'[') {
        bool valid = false;
        step = ClassMatches(pattern, p, text[t], nextP, valid);
      } else step = FoldCase(pc) == FoldCase(text[t]);
    }
    if (step) {
      ++t;
      p = nextP;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool JetLike(std::u16string_view text, std::u16string_view pattern) {
  return IsPlainRun(pattern) ? ContainsRun(text, pattern.substr(1, pattern.size() - 2)) : MatchWildcards(text, pattern);
}

LikePattern::LikePattern(std::u16string_view pattern)
    : plainRun_(IsPlainRun(pattern)), pattern_(plainRun_ ? pattern.substr(1, pattern.size() - 2) : pattern) {}

bool LikePattern::matches(std::u16string_view text) const {
  return plainRun_ ? ContainsRun(text, pattern_) : MatchWildcards(text, pattern_);
}

}  // namespace jet::sql
