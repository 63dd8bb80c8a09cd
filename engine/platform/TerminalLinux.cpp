/*
 * Asks the C library whether standard error's descriptor is a terminal.
 */
#include "platform/Terminal.h"

#include <unistd.h>

namespace pimbrook {

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace pimbrook
