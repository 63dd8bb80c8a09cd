#pragma once

#include <windows.h>

namespace pimbrook {

// The window as it was laid out, in pixels at 96 dpi with a text height of 13: outer sizes and
// places in the client area. On other screens the sizes scale with the dpi.
struct DesignedRect {
  int left, top, width, height;
};

inline constexpr int kDesignedDpi = 96;
inline constexpr POINT kMainWindowPlace = {265, 317};  // on the screen, never scaled
inline constexpr SIZE kMainWindowSize = {313, 138};
inline constexpr DesignedRect kButtonRect = {48, 40, 209, 25};
inline constexpr POINT kStatusPlace = {56, 80};
inline constexpr int kFontPoints = 8;

// The screen's dots per inch, as the manifest's dpi awareness lets the program see them.
int ScreenDpi();

inline int Scaled(int designed, int dpi) {
  return ::MulDiv(designed, dpi, kDesignedDpi);
}

}  // namespace pimbrook
