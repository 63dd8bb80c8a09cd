#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "formats/BlockFormat.h"

namespace pimbrook::fuzz {

// Why the reference could not decode a block, in the terms of the engine's corrupt-block errors;
// the part is known for the faults of the token walk.
struct Failure {
  Flaw flaw = Flaw::kNone;
  std::optional<BlockPart> part;
};

struct ReferenceResult {
  std::vector<std::uint8_t> bytes;
  std::uint64_t compressedSize = 0;
  std::optional<Failure> error;  // none when the block decoded
};

// The plain decode of the block at `offset`, with its fault as the engine's terms give it.
ReferenceResult ReferenceDecode(BlockFormat format, std::span<const std::uint8_t> rom,
                                std::uint64_t offset);

// The engine's error is the reference's failure, allowing for the fast decoder refusing a block up
// front when its streams cannot yield its size, where the token walk only stops at the first token
// that fails.
bool SameFailure(const RunError& engine, const Failure& reference);

// The failure's flaw and part, for a finding's report.
std::string Describe(const Failure& failure);
std::string Describe(const RunError& error);

}  // namespace pimbrook::fuzz
