#pragma once

#include <string>

#include "rom/N64Checksum.h"

namespace pimbrook::cli {

// Why the checksum could not be computed, in words; empty when it was.
std::string WhyNotComputed(const N64Checksum& checksum);

}  // namespace pimbrook::cli
