#pragma once

#include <windows.h>

namespace pimbrook {

// While it lives, the first dialog or box owned by `owner` is placed on its monitor's work area:
// centred horizontally, `aboveShare` of the free height above it. The system would otherwise put
// it over its owner.
class PlacedOnScreen {
 public:
  PlacedOnScreen(HWND owner, double aboveShare);
  ~PlacedOnScreen();
  PlacedOnScreen(const PlacedOnScreen&) = delete;
  PlacedOnScreen& operator=(const PlacedOnScreen&) = delete;

 private:
  static LRESULT CALLBACK OnMessageTaken(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK OnMessageSent(int code, WPARAM wParam, LPARAM lParam);
  void Place(HWND window);

  HWND owner_;
  double aboveShare_;
  HWND placed_ = nullptr;
  SIZE placedSize_{};
  bool settled_ = false;
  HHOOK taken_;
  HHOOK sent_;
  PlacedOnScreen* outer_;
};

}  // namespace pimbrook
