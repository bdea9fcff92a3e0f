#pragma once
// The order in which the splash window reveals its picture: a grid of 20 by 20 tiles of 25
// by 12 pixels. 300 tiles are drawn at random (a tile already drawn is drawn again, while
// fewer than 12 such re-draws have been made in the whole animation), then every tile not
// yet drawn, row by row.

#include <functional>
#include <vector>

namespace orv {

constexpr int kSplashTileColumns = 20;
constexpr int kSplashTileRows = 20;
constexpr int kSplashTileWidth = 25;
constexpr int kSplashTileHeight = 12;
constexpr int kSplashRandomTiles = 300;
constexpr int kSplashMaxRedraws = 12;
constexpr int kSplashWidth = 499;
constexpr int kSplashHeight = 240;
constexpr int kSplashHoldMs = 2000;

struct TSplashTile {
  int column;  // 1 to 20
  int row;     // 1 to 20
  int X() const { return (column - 1) * kSplashTileWidth; }
  int Y() const { return (row - 1) * kSplashTileHeight; }
};

// `random` gives a whole number from 1 to 20. The result lists the tiles in drawing order;
// a tile may appear more than once among the first 300.
std::vector<TSplashTile> SplashTileOrder(const std::function<int()>& random);

}  // namespace orv
