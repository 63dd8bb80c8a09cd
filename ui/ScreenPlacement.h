#pragma once

namespace pimbrook {

struct ScreenArea {
  int left, top, width, height;
};

struct ScreenPoint {
  int x, y;
};

// Where a window's top-left corner goes so that it is centred horizontally in `area` and
// `aboveShare` of the free vertical space lies above it (1/2 centres it).
ScreenPoint PlaceInArea(const ScreenArea& area, int width, int height, double aboveShare);

}  // namespace pimbrook
