#include <windows.h>

#include "platform/Terminal.h"

namespace pimbrook {

// The bar redraws itself with escape sequences, which a console takes once asked to; a console that
// cannot (before Windows 10) gets no bar, nor does a pipe or a file.
bool StandardErrorIsTerminal() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace pimbrook
