/*
 * Declares the factory for the command that packs edited blocks.
 */
#pragma once

#include "Command.h"

namespace pimbrook::cli {

Command PackCommand();

}  // namespace pimbrook::cli
