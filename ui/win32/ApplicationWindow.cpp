/*
 * Keeps a zero-sized window that stands for the program on the taskbar and passes what happens to
 * it on to the main window. Until Show() records that window, messages get default handling only;
 * afterwards OnMessage() forwards closing, activation and restoring. Minimize() and Restore() are
 * paired through mainWindowHidden_.
 */
#include "ApplicationWindow.h"

#include "ApplicationTitle.h"
#include "WindowObject.h"

namespace pimbrook {
namespace {

constexpr const wchar_t* kClassName = L"PimbrookApplication";
// Activation is handed on to the main window once the activation itself is over.
constexpr UINT kActivateMainWindow = WM_APP;

}  // namespace

ApplicationWindow::ApplicationWindow(HINSTANCE instance) {
  RegisterWindowClass(instance, kClassName, &Procedure);
  // No size, in the middle of the screen: a taskbar button and nothing else.
  const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2;
  window_ = ::CreateWindowExW(0, kClassName, ApplicationTitle().c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              x, y, 0, 0, nullptr, nullptr, instance, this);
  ShowApplicationIcon(window_);
}

ApplicationWindow::~ApplicationWindow() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

void ApplicationWindow::Show(HWND mainWindow, int showCommand) {
  mainWindow_ = mainWindow;
  ::ShowWindow(window_, SW_SHOWNOACTIVATE);
  // A minimized start shows the main window normally first and then takes the usual Minimize()
  // path, so that a later restore finds it at normal size.
  const bool minimized = showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINIMIZED ||
                         showCommand == SW_SHOWMINNOACTIVE || showCommand == SW_FORCEMINIMIZE;
  ::ShowWindow(mainWindow_, minimized ? SW_SHOWNORMAL : showCommand);
  if (minimized) Minimize();
}

void ApplicationWindow::Minimize() {
  ::ShowWindow(window_, SW_MINIMIZE);
  ::ShowWindow(mainWindow_, SW_HIDE);
  mainWindowHidden_ = true;
}

void ApplicationWindow::Restore() {
  // SIZE_RESTORED can also arrive when nothing was minimized, as when this window is first shown;
  // the flag keeps that from showing the main window early.
  if (!mainWindowHidden_) return;
  mainWindowHidden_ = false;
  ::ShowWindow(mainWindow_, SW_SHOW);
}

LRESULT CALLBACK ApplicationWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  auto* self = WindowObject<ApplicationWindow>(window, message, lParam);
  if (self == nullptr || self->mainWindow_ == nullptr) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return self->OnMessage(message, wParam, lParam);
}

LRESULT ApplicationWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The close is posted to the main window, and returning 0 keeps this window alive meanwhile.
    case WM_CLOSE:
      ::PostMessageW(mainWindow_, WM_CLOSE, 0, 0);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) ::PostMessageW(window_, kActivateMainWindow, 0, 0);
      return 0;
    case kActivateMainWindow: {
      // The main window, or the dialog or box that is up over it.
      const HWND popup = ::GetLastActivePopup(window_);
      // With no popup open the call returns window_ itself, and then, as while minimized, the
      // activation is left where it is.
      if (!::IsIconic(window_) && popup != window_) ::SetActiveWindow(popup);
      return 0;
    }
    case WM_SIZE:
      if (wParam == SIZE_RESTORED) Restore();
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace pimbrook
