#pragma once

#include <string>

namespace pimbrook {

// The application's title: the executable's file name without its extension. It is the caption
// of both message boxes and the text of the taskbar button.
std::wstring ApplicationTitle();

}  // namespace pimbrook
