/*
 * Declares the factory whose result opens the program's command table.
 */
#pragma once

#include "Command.h"

namespace pimbrook::cli {

Command ListCommand();

}  // namespace pimbrook::cli
