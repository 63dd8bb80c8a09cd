#include <windows.h>

#include "ApplicationWindow.h"
#include "MainWindow.h"

// The window of the original design: one thread, one message loop, and the run inside the click.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // The run is synchronous by design: the system must not mark the window "Not Responding" and
  // swap in a ghost of it meanwhile.
  ::DisableProcessWindowsGhosting();
  pimbrook::ApplicationWindow application(instance);
  pimbrook::MainWindow window(instance, application);
  if (application.Handle() == nullptr || window.Handle() == nullptr) return 1;
  application.Show(window.Handle(), showCommand);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Enter presses the focused button, Tab moves the focus, as in a dialog.
    if (::IsDialogMessageW(window.Handle(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
