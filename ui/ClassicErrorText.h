#pragma once

#include <string>

#include "base/RunError.h"

namespace pimbrook {

// The window's words for an error, from its code and data: the classic texts of the I/O error
// table ("File not found", "Invalid filename", "File access denied", "Disk full", "I/O error 5",
// ...), "Range check error" for a negative size or span and "Read beyond end of file" for a
// header or stream past the end, exactly as the window has always shown them.
std::string ClassicErrorText(const RunError& error);

}  // namespace pimbrook
