#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runs/PackBlocks.h"

namespace pimbrook::cli {

// One field of a block's object in `pack --json`: null, a number, a text or a list of numbers.
struct PackField {
  std::string_view name;
  std::variant<std::monostate, std::uint64_t, std::string, std::vector<std::uint64_t>> value;
};

// The fields of the block's object, in their printed order; every front end that reports a pack
// in objects takes them from here.
std::vector<PackField> PackedBlockFields(const PackedBlock& block);

// What became of the header checksum: updated (with the boot code), or left (with the reason).
struct ChecksumOutcome {
  bool updated = false;
  std::string detail;
};

ChecksumOutcome ChecksumOutcomeOf(const PackSummary& summary);

}  // namespace pimbrook::cli
