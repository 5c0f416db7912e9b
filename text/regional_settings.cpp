#include "text/regional_settings.h"

namespace text {

const RegionalSettings& Regional() {
  static const RegionalSettings settings;
  return settings;
}

}  // namespace text
