#include "text/trim.h"

namespace text {
namespace {

template <typename Char>
bool IsTrimmed(Char c) {
  return static_cast<std::make_unsigned_t<Char>>(c) <= 32;
}

template <typename Char>
std::basic_string_view<Char> TrimView(std::basic_string_view<Char> s, bool left, bool right) {
  std::size_t begin = 0, end = s.size();
  if (left)
    while (begin < end && IsTrimmed(s[begin])) ++begin;
  if (right)
    while (end > begin && IsTrimmed(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

}  // namespace

AnsiString Trim(std::string_view s) { return AnsiString(TrimView(s, true, true)); }
AnsiString TrimLeft(std::string_view s) { return AnsiString(TrimView(s, true, false)); }
AnsiString TrimRight(std::string_view s) { return AnsiString(TrimView(s, false, true)); }
std::u16string Trim(std::u16string_view s) { return std::u16string(TrimView(s, true, true)); }

void TrimTail(std::string& s, std::size_t from) {
  const std::string_view kept = TrimView(std::string_view(s).substr(from), true, true);
  const std::size_t begin = static_cast<std::size_t>(kept.data() - s.data());
  s.resize(begin + kept.size());
  if (begin > from) s.erase(from, begin - from);
}

}  // namespace text
