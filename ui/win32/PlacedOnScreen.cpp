#include "PlacedOnScreen.h"

#include "ScreenPlacement.h"

namespace pimbrook {
namespace {

thread_local PlacedOnScreen* current = nullptr;

}  // namespace

PlacedOnScreen::PlacedOnScreen(HWND owner, double aboveShare)
    : owner_(owner),
      aboveShare_(aboveShare),
      hook_(::SetWindowsHookExW(WH_GETMESSAGE, &Hook, nullptr, ::GetCurrentThreadId())),
      outer_(current) {
  current = this;
}

PlacedOnScreen::~PlacedOnScreen() {
  current = outer_;
  if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
}

// A dialog may still change its size after it is shown; by its first paint, the size is final.
LRESULT CALLBACK PlacedOnScreen::Hook(int code, WPARAM wParam, LPARAM lParam) {
  PlacedOnScreen* self = current;
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_PAINT && self != nullptr &&
      !self->placed_) {
    const HWND window = ::GetAncestor(message->hwnd, GA_ROOT);
    if (::GetWindow(window, GW_OWNER) == self->owner_) {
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
