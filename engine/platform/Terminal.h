#pragma once

namespace pimbrook {

// Whether standard error is a terminal, where a progress bar may be drawn.
bool StandardErrorIsTerminal();

}  // namespace pimbrook
