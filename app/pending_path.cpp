#include "app/pending_path.h"

namespace app {

std::filesystem::path PendingDatabasePath;

}  // namespace app
