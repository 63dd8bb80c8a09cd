#pragma once

#include <windows.h>

namespace pimbrook {

// The application's own window: never seen, it owns the main window and carries the taskbar
// button, captioned with the application title. Minimizing the main window minimizes it, and
// the taskbar's close command closes the main window.
class ApplicationWindow {
 public:
  explicit ApplicationWindow(HINSTANCE instance);
  ~ApplicationWindow();
  ApplicationWindow(const ApplicationWindow&) = delete;
  ApplicationWindow& operator=(const ApplicationWindow&) = delete;

  HWND Handle() const { return window_; }
  // The window the taskbar button stands for, shown with the start-up show command.
  void Show(HWND mainWindow, int showCommand);
  void Minimize();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Restore();

  HWND window_ = nullptr;
  HWND mainWindow_ = nullptr;
  bool mainWindowHidden_ = false;  // by a minimize, until the taskbar button restores it
};

}  // namespace pimbrook
