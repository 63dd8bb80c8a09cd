#pragma once

#include <windows.h>

namespace pimbrook {

// The object a window was created for, CreateWindowExW's last argument: kept in the window's user
// data from WM_NCCREATE on, so that its procedure reaches it; null for the messages before.
template <class Object>
Object* WindowObject(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  return reinterpret_cast<Object*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace pimbrook
