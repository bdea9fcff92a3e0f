/*
 * Builds the splash window's reveal order in two passes. The first makes 300 random draws marked
 * on a 1-based grid. The second adds each tile still unmarked, row by row.
 */
#include "shell/splash_tiles.h"

#include <algorithm>
#include <array>

namespace orv {

std::vector<TSplashTile> SplashTileOrder(const std::function<int()>& random) {
  // One extra slot in each dimension lets the 1-based column and row index directly; index 0 stays
  // unused. `draw` clamps any out-of-range random value into 1..limit.
  std::array<std::array<bool, kSplashTileRows + 1>, kSplashTileColumns + 1> marked{};
  auto draw = [&random](int limit) { return std::clamp(random(), 1, limit); };
  std::vector<TSplashTile> order;
  order.reserve(kSplashRandomTiles + kSplashTileColumns * kSplashTileRows);
  int redraws = 0;
  for (int i = 0; i < kSplashRandomTiles; ++i) {
    int c = draw(kSplashTileColumns);
    int r = draw(kSplashTileRows);
    // `redraws` counts across all 300 draws, so once 12 have been spent every later duplicate is
    // kept and pushed again.
    while (marked[c][r] && redraws < kSplashMaxRedraws) {
      ++redraws;
      c = draw(kSplashTileColumns);
      r = draw(kSplashTileRows);
    }
    marked[c][r] = true;
    order.push_back({c, r});
  }
  for (int r = 1; r <= kSplashTileRows; ++r) {
    for (int c = 1; c <= kSplashTileColumns; ++c) {
      if (!marked[c][r]) order.push_back({c, r});
    }
  }
  return order;
}

}  // namespace orv
