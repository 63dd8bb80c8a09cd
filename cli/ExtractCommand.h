/*
 * Gives the command table its entry for extracting blocks.
 */
#pragma once

#include "Command.h"

namespace pimbrook::cli {

Command ExtractCommand();

}  // namespace pimbrook::cli
