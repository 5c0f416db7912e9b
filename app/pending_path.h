#pragma once
// The path of a database to open at the next paint of the main window; empty when there
// is none. Set from the command line, taken once by the first paint.
#include "text/ansi_string.h"

namespace app {

extern text::AnsiString PendingDatabasePath;  // Windows-1251

}  // namespace app
