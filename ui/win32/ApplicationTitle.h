#pragma once

#include <windows.h>

#include <string>

namespace pimbrook {

// The application's title: the executable's file name without its extension. It is the caption
// of both message boxes and the text of the taskbar button.
std::wstring ApplicationTitle();

// Gives the window the application's icon, the resource MAINICON, in the caption's and the
// taskbar's sizes.
void ShowApplicationIcon(HWND window);

}  // namespace pimbrook
