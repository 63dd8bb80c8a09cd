#pragma once

#include <windows.h>

#include <string>

namespace pimbrook {

// The modal completion box: "Done!", no icon, one OK button, centred on the screen.
void ShowDoneBox(HWND owner);

// The modal error box: the message under the full-stop rule, the stop icon, one OK button.
void ShowErrorBox(HWND owner, const std::string& message);

}  // namespace pimbrook
