#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/lz/LzParse.h"
#include "formats/lz/MatchFinder.h"

namespace pimbrook {

// What a format's stream spends, in whole bytes: a literal its byte, a reference two bytes, or
// three from `longFormFrom` on; and each `groupTokens` tokens one group of flags of `groupBytes`
// bytes, whole even when the last is not full.
struct LzCosts {
  std::uint32_t maxMatch;
  std::uint32_t longFormFrom;  // past maxMatch in a format without the long form
  std::uint32_t groupTokens;   // 32 (a mask word) or 8 (a flag byte)
  std::uint32_t groupBytes;
};

// The smallest parse's working memory, kept in the encoder's context.
struct SmallestParseMemory {
  struct Longest {
    std::uint16_t length, distance;  // length 0 where no match starts
  };
  // A position's costs for every count of free flags, as the cheapest and the counts at which
  // each further byte begins: cost(free) = base + #{k : free < step k}, step k in byte k of
  // `steps` from the lowest, the steps non-increasing.
  struct Costs {
    std::uint32_t base;
    std::uint32_t steps;
  };
  // Positions from `begin` to `end` that a smallest parse leaves by a longest reference.
  struct Stretch {
    std::uint32_t begin, end;
  };
  std::vector<Longest> longest;       // by position
  std::vector<Costs> costs;           // by position, and one for the end (Yay0, MIO0)
  std::vector<std::uint16_t> chosen;  // by position, the first token's length or 0 (Yaz0)
  std::vector<Stretch> stretches;     // last first
};

// Splits `input` into the literals and references of the fewest bytes under `costs`, by a shortest
// path over every position; how, and why it is the shortest, is told in SmallestParse.cpp.
// `input` must hold fewer than 2^31 bytes. The result lives in `context`, valid until its next use.
const LzParse& ParseLzSmallest(std::span<const std::uint8_t> input, const LzCosts& costs,
                               EncoderContext& context);

// ParseLzSmallest's shortest path alone, over the longest matches FindEveryLongest left in
// `context` for an input of `size` bytes: what a benchmark of the pass measures.
const LzParse& ParseLzSmallestFound(std::uint32_t size, const LzCosts& costs,
                                    EncoderContext& context);

}  // namespace pimbrook
