#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "formats/BlockFormat.h"

namespace pimbrook::fuzz {

// Why a block cannot be decoded, in the terms of the engine's corrupt-block errors.
struct Failure {
  Flaw flaw = Flaw::kNone;
  BlockPart part = BlockPart::kWhole;
};

struct ReferenceResult {
  std::vector<std::uint8_t> bytes;
  std::uint64_t compressedSize = 0;
  std::optional<Failure> error;  // none when the block decoded
};

// A plain token-by-token decode of the Yay0 block at `offset`, with every index checked, to hold
// the fast decoder against.
ReferenceResult ReferenceDecode(std::span<const std::uint8_t> rom, std::uint64_t offset);

// The same for a block of any format.
ReferenceResult ReferenceDecode(BlockFormat format, std::span<const std::uint8_t> rom,
                                std::uint64_t offset);

// Yaz0's, which ReferenceDecode hands its blocks to.
ReferenceResult ReferenceDecodeYaz0(std::span<const std::uint8_t> rom, std::uint64_t offset);

// The engine's error is the reference's failure, allowing for the fast decoder refusing a block up
// front when its streams cannot yield its size, where the token walk only stops at the first token
// that fails.
bool SameFailure(const RunError& engine, const Failure& reference);

// The failure's flaw and part, for a finding's report.
std::string Describe(const Failure& failure);
std::string Describe(const RunError& error);

}  // namespace pimbrook::fuzz
