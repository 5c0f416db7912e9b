#pragma once
// Arguments of the commands that run through the window's layers (run, info, the
// exports): their statements and names are Windows-1251 text there, as in the window.
// An argument is UTF-8 whatever the locale; one that Windows-1251 cannot carry is
// refused by its first such character rather than narrowed to '?', which would name
// another table or store other text.
#include <string_view>

#include "text/ansi_string.h"

namespace cli {

// `utf8` in Windows-1251; CliUsageError naming `what` and the character otherwise.
text::AnsiString WindowsText(std::string_view utf8, std::string_view what);

}  // namespace cli
