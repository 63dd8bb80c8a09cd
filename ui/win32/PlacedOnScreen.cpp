#include "PlacedOnScreen.h"

#include "ScreenPlacement.h"

namespace pimbrook {
namespace {

thread_local PlacedOnScreen* current = nullptr;

}  // namespace

PlacedOnScreen::PlacedOnScreen(HWND owner, double aboveShare)
    : owner_(owner),
      aboveShare_(aboveShare),
      hook_(::SetWindowsHookExW(WH_CBT, &Hook, nullptr, ::GetCurrentThreadId())),
      outer_(current) {
  current = this;
}

PlacedOnScreen::~PlacedOnScreen() {
  current = outer_;
  if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
}

// The window has its final size once it is activated, just before it is first drawn.
LRESULT CALLBACK PlacedOnScreen::Hook(int code, WPARAM wParam, LPARAM lParam) {
  PlacedOnScreen* self = current;
  if (code == HCBT_ACTIVATE && self != nullptr && !self->placed_) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    if (window != self->owner_) {
      self->placed_ = true;
      self->Place(window);
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void PlacedOnScreen::Place(HWND window) const {
  RECT bounds;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetWindowRect(window, &bounds) ||
      !::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;  // left where the system put it
  }
  const RECT& work = monitor.rcWork;
  const ScreenPoint at =
      PlaceInArea({work.left, work.top, work.right - work.left, work.bottom - work.top},
                  bounds.right - bounds.left, bounds.bottom - bounds.top, aboveShare_);
  ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace pimbrook
