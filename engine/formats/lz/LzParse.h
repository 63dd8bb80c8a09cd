#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "formats/lz/LzLayout.h"

namespace pimbrook {

// A back-reference and the literals that come before it. Literal bytes are left in the input, so
// that a writer copies them once it knows where its streams lie.
struct LzToken {
  std::uint32_t literalsBefore;
  std::uint16_t length;
  std::uint16_t distance;
};
static_assert(lz::kLongFormMaxMatch <= std::numeric_limits<std::uint16_t>::max() &&
                  lz::kWindow <= std::numeric_limits<std::uint16_t>::max(),
              "a token holds the longest match and the farthest distance");

struct LzParse {
  std::vector<LzToken> tokens;
  std::uint32_t trailingLiterals = 0;
};

struct EncoderContext;

// Splits `input` into literals and back-references of at most `maxMatch` bytes, exactly as the
// console's encoders choose them. `input` must hold fewer than 2^32 bytes. The result lives in
// `context`, valid until its next use.
const LzParse& ParseLz(std::span<const std::uint8_t> input, std::uint32_t maxMatch,
                       EncoderContext& context);

}  // namespace pimbrook
