#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/BlockFormat.h"

namespace pimbrook::fuzz {

struct ReferenceResult {
  std::vector<std::uint8_t> bytes;
  std::uint64_t compressedSize = 0;
  std::string error;  // the user's message; empty when the block decoded
};

// The plain decode of the block at `offset`, with the message the engine gives for its fault.
ReferenceResult ReferenceDecode(BlockFormat format, std::span<const std::uint8_t> rom,
                                std::uint64_t offset);

// "<format> block at XXXXXXXX is corrupt: ".
std::string CorruptPrefix(BlockFormat format, std::uint64_t offset);

// The messages agree, allowing for the fast decoder refusing a block up front when its streams
// cannot yield its size, where the token walk only stops at the first token that fails.
bool SameFailure(const std::string& engine, const std::string& reference);

}  // namespace pimbrook::fuzz
