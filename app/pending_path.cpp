#include "app/pending_path.h"

namespace app {

text::AnsiString PendingDatabasePath;

}  // namespace app
