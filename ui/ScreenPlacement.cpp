/*
 * Offsets the area's corner by shares of the free space, which go negative for an oversized
 * window.
 */
#include "ScreenPlacement.h"

namespace pimbrook {

ScreenPoint PlaceInArea(const ScreenArea& area, int width, int height, double aboveShare) {
  const int freeWidth = area.width - width;
  const int freeHeight = area.height - height;
  return {area.left + freeWidth / 2, area.top + static_cast<int>(freeHeight * aboveShare)};
}

}  // namespace pimbrook
