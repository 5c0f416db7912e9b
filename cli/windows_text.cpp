#include "cli/windows_text.h"

#include <cstdio>
#include <string>

#include "cli/options.h"
#include "text/cp1251.h"

namespace cli {

text::AnsiString WindowsText(std::string_view utf8, std::string_view what) {
  const std::u16string wide = text::Utf8ToUtf16(utf8);
  if (text::Utf16ToUtf8(wide) != utf8) throw CliUsageError(std::string(what) + " is not UTF-8 text");
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (c == u'?' || text::Utf16CharToCp1251(c) != '?') continue;
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size();
    const char32_t code = pair ? 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00) : c;
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", unsigned(code));
    throw CliUsageError(std::string(what) + " holds " + text::Utf16ToUtf8(wide.substr(i, pair ? 2 : 1)) + " (" +
                        number + "), which this command's Windows-1251 text cannot carry; " +
                        "`tabulon-cli sql` and `dump` take any text");
  }
  return text::Utf16ToCp1251(wide);
}

}  // namespace cli
