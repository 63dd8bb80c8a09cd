#pragma once

#include <string>

#include "rom/N64Checksum.h"
#include "runs/PackBlocks.h"

namespace pimbrook::cli {

// Why the checksum could not be computed, in words; empty when it was.
std::string WhyNotComputed(const N64Checksum& checksum);

// What became of the header checksum: updated (with the boot code), or left (with the reason).
struct ChecksumOutcome {
  bool updated = false;
  std::string detail;
};

ChecksumOutcome ChecksumOutcomeOf(const PackSummary& summary);

}  // namespace pimbrook::cli
