// The splash window's tile order.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "shell/splash_tiles.h"

namespace orv::test {
namespace {

TEST(SplashTiles, EveryTileIsDrawnAndRedrawsAreBounded) {
  for (unsigned seed : {1u, 2u, 3u, 42u}) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(1, 20);
    auto order = SplashTileOrder([&] { return dist(gen); });
    std::map<std::pair<int, int>, int> seen;
    for (size_t i = 0; i < order.size(); ++i) {
      ASSERT_GE(order[i].column, 1);
      ASSERT_LE(order[i].column, 20);
      ASSERT_GE(order[i].row, 1);
      ASSERT_LE(order[i].row, 20);
      ++seen[{order[i].column, order[i].row}];
    }
    EXPECT_EQ(seen.size(), 400u) << seed;
    // 300 random tiles, then exactly the tiles they missed.
    size_t distinct_random = 0;
    std::map<std::pair<int, int>, int> first;
    for (size_t i = 0; i < 300; ++i) distinct_random += first[{order[i].column, order[i].row}]++ == 0;
    EXPECT_EQ(order.size() - 300, 400 - distinct_random);
  }
}

TEST(SplashTiles, RedrawOfAMarkedTileStopsAfterTwelve) {
  // A source stuck on one tile: the first draw marks it, twelve re-draws are made, and the
  // remaining draws mark it again; then every other tile follows row by row.
  int calls = 0;
  auto order = SplashTileOrder([&] {
    ++calls;
    return 3;
  });
  EXPECT_EQ(calls, 2 * (300 + 12));
  ASSERT_EQ(order.size(), 300u + 399u);
  for (size_t i = 0; i < 300; ++i) EXPECT_EQ(order[i].column, 3);
  EXPECT_EQ(order[300].column, 1);
  EXPECT_EQ(order[300].row, 1);
  EXPECT_EQ(order.back().column, 20);
  EXPECT_EQ(order.back().row, 20);
  EXPECT_EQ(order[300].X(), 0);
  EXPECT_EQ(order.back().X(), 475);
  EXPECT_EQ(order.back().Y(), 228);
}

}  // namespace
}  // namespace orv::test
