#pragma once
// Fitting the grid's column widths to the window: the widths are rescaled so that
// together they fill `available` pixels, a column never below 40 pixels before the final
// share, 1 pixel less each for the grid lines.
#include <cstdint>
#include <span>

namespace app {

inline constexpr int kMaxFittedColumns = 99;
inline constexpr std::int32_t kMinFittedWidth = 40;

// Rescales `widths` in place; false (and no change) when there are 100 or more columns,
// or when the sum of the widths or `available` is not positive.
bool FitColumnWidths(std::span<std::int32_t> widths, std::int32_t available);

}  // namespace app
