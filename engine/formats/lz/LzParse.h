#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pimbrook {

// A back-reference and the literals that come before it. Literal bytes are left in the input, so
// that a writer copies them once it knows where its streams lie.
struct LzToken {
  std::uint32_t literalsBefore;
  std::uint16_t length;
  std::uint16_t distance;
};

struct LzParse {
  std::vector<LzToken> tokens;
  std::uint32_t trailingLiterals = 0;
};

// Splits `input` into literals and back-references of at most `maxMatch` bytes, exactly as the
// console's encoders choose them. `input` must hold fewer than 2^32 bytes. The result is the
// calling thread's working memory, valid until its next call.
const LzParse& ParseLz(std::span<const std::uint8_t> input, std::uint32_t maxMatch);

}  // namespace pimbrook
