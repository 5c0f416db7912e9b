#include "text/replace_all.h"

namespace text {

AnsiString ReplaceAllText(std::string_view text, std::string_view pattern,
                          std::string_view replacement) {
  constexpr int kMaxReplacements = 100;
  if (pattern.empty() || text.empty()) return AnsiString(text);
  AnsiString out;
  out.reserve(text.size());
  std::size_t scanned = 0;
  for (int made = 0; made < kMaxReplacements; ++made) {
    const std::size_t found = text.find(pattern, scanned);
    if (found == std::string_view::npos) break;
    out.append(text.substr(scanned, found - scanned));
    out.append(replacement);
    scanned = found + pattern.size();
  }
  out.append(text.substr(scanned));
  return out;
}

}  // namespace text
