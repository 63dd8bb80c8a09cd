#pragma once

#include <windows.h>

namespace pimbrook {

// While it lives, the first window owned by `owner` that this thread paints is placed on its
// monitor's work area first: centred horizontally, `aboveShare` of the free height above it. It
// places the modal dialogs and boxes, which the system would otherwise put over their owner.
class PlacedOnScreen {
 public:
  PlacedOnScreen(HWND owner, double aboveShare);
  ~PlacedOnScreen();
  PlacedOnScreen(const PlacedOnScreen&) = delete;
  PlacedOnScreen& operator=(const PlacedOnScreen&) = delete;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  void Place(HWND window) const;

  HWND owner_;
  double aboveShare_;
  bool placed_ = false;
  HHOOK hook_;
  PlacedOnScreen* outer_;
};

}  // namespace pimbrook
