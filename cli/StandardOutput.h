#pragma once

#include <string_view>

namespace pimbrook::cli {

// The one writer of the command line's text on standard output. Text is gathered and written in
// large pieces; a write that fails throws a RunError naming standard output, so that no command
// can end with success while its output was lost.
void Print(std::string_view text);

// Writes what is gathered; every command's output is complete only after this.
void FlushOutput();

}  // namespace pimbrook::cli
