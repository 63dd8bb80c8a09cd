/*
 * Declares the function that builds the command line's `checksum` subcommand.
 */
#pragma once

#include "Command.h"

namespace pimbrook::cli {

Command ChecksumCommand();

}  // namespace pimbrook::cli
