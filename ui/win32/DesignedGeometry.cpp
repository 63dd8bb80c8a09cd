/*
 * Reads the screen's vertical dpi and falls back to 96 when no usable value comes back.
 */
#include "DesignedGeometry.h"

namespace pimbrook {

int ScreenDpi() {
  const HDC screen = ::GetDC(nullptr);
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : kDesignedDpi;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignedDpi;
}

}  // namespace pimbrook
