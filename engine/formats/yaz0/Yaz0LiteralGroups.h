#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/yaz0/Yaz0Format.h"

// Runs of Yaz0 groups of 8 literals each, which most of poorly compressible data is, copied eight
// groups a step.
namespace pimbrook::yaz0 {

inline constexpr std::size_t kLiteralGroupBytes = 1 + kGroupTokens;

// A step of the copies below: its groups, and the most bytes it reads from its first group on
// (the flag byte of the group after it included) and writes.
inline constexpr std::size_t kStepGroups = 8;
inline constexpr std::size_t kStepReads = 80;
inline constexpr std::size_t kStepWrites = kStepGroups * kGroupTokens;

// Copies the groups at `from` to `to`, eight a step while the step's groups and the one after them
// are all literals, taking at most `most` groups; the first group must be literals. Returns how
// many it took, a multiple of 8. A step reads up to kStepReads bytes from its first group on and
// writes kStepWrites.
using LiteralGroupsCopy = std::size_t (*)(const std::uint8_t* from, std::uint8_t* to,
                                          std::size_t most);

std::size_t CopyLiteralGroupsPortable(const std::uint8_t* from, std::uint8_t* to, std::size_t most);

// The copy that uses a byte permutation across 64-byte registers, or null where the processor
// has none.
LiteralGroupsCopy WideLiteralGroupsCopy();

// The fastest copy the processor runs.
LiteralGroupsCopy FastestLiteralGroupsCopy();

}  // namespace pimbrook::yaz0
