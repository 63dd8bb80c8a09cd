#include "PlacedOnScreen.h"

#include "ScreenPlacement.h"

namespace pimbrook {
namespace {

thread_local PlacedOnScreen* current = nullptr;

SIZE SizeOf(HWND window) {
  RECT bounds{};
  ::GetWindowRect(window, &bounds);
  return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

}  // namespace

PlacedOnScreen::PlacedOnScreen(HWND owner, double aboveShare)
    : owner_(owner),
      aboveShare_(aboveShare),
      taken_(::SetWindowsHookExW(WH_GETMESSAGE, &OnMessageTaken, nullptr, ::GetCurrentThreadId())),
      sent_(::SetWindowsHookExW(WH_CALLWNDPROC, &OnMessageSent, nullptr, ::GetCurrentThreadId())),
      outer_(current) {
  current = this;
}

PlacedOnScreen::~PlacedOnScreen() {
  current = outer_;
  if (taken_ != nullptr) ::UnhookWindowsHookEx(taken_);
  if (sent_ != nullptr) ::UnhookWindowsHookEx(sent_);
}

// Placed before its first paint, so that it is drawn where it goes.
LRESULT CALLBACK PlacedOnScreen::OnMessageTaken(int code, WPARAM wParam, LPARAM lParam) {
  PlacedOnScreen* self = current;
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_PAINT && self != nullptr &&
      self->placed_ == nullptr) {
    const HWND window = ::GetAncestor(message->hwnd, GA_ROOT);
    if (::GetWindow(window, GW_OWNER) == self->owner_) self->Place(window);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// A dialog may still change its size after its first paint (Wine's open dialog does); once its
// modal loop first finds nothing to do, the size is final, and a changed one is placed again.
LRESULT CALLBACK PlacedOnScreen::OnMessageSent(int code, WPARAM wParam, LPARAM lParam) {
  PlacedOnScreen* self = current;
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message->message == WM_ENTERIDLE && message->wParam == MSGF_DIALOGBOX &&
      self != nullptr && !self->settled_ && message->hwnd == self->owner_) {
    const auto dialog = reinterpret_cast<HWND>(message->lParam);
    const SIZE size = SizeOf(dialog);
    if (self->placed_ != dialog || size.cx != self->placedSize_.cx ||
        size.cy != self->placedSize_.cy) {
      self->Place(dialog);
    }
    self->settled_ = true;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void PlacedOnScreen::Place(HWND window) {
  placed_ = window;
  placedSize_ = SizeOf(window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;  // left where the system put it
  }
  const RECT& work = monitor.rcWork;
  const ScreenPoint at =
      PlaceInArea({work.left, work.top, work.right - work.left, work.bottom - work.top},
                  placedSize_.cx, placedSize_.cy, aboveShare_);
  ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace pimbrook
