#pragma once
#include <string_view>

#include "text/ansi_string.h"

namespace text {

// Left-to-right replacement of `pattern` by `replacement`: scanning resumes right after
// each inserted replacement (never rescanned), occurrences never overlap, at most 100
// replacements are made. An empty pattern or an empty text gives the text unchanged.
AnsiString ReplaceAllText(std::string_view text, std::string_view pattern,
                          std::string_view replacement);

}  // namespace text
