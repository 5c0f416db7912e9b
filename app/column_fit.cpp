#include "app/column_fit.h"

namespace app {

bool FitColumnWidths(std::span<std::int32_t> widths, std::int32_t available) {
  if (widths.size() > static_cast<size_t>(kMaxFittedColumns)) return false;
  std::int32_t sum = 0;
  for (const std::int32_t w : widths) sum += w;
  if (sum <= 0 || available <= 0) return false;
  // Products before divisions, truncation toward zero, all in 32 bits.
  std::int32_t adjusted = 0;
  for (std::int32_t& w : widths) {
    if (w * available / sum < kMinFittedWidth) w = sum * kMinFittedWidth / available;
    adjusted += w;
  }
  if (adjusted <= 0) return false;
  for (std::int32_t& w : widths) w = w * available / adjusted - 1;
  return true;
}

}  // namespace app
