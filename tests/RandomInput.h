#pragma once

#include <random>
#include <vector>

#include "PlainEncode.h"
#include "TestSupport.h"

namespace pimbrook::test {

// `size` bytes drawn evenly from the first `alphabet` byte values.
Bytes RandomBytes(std::mt19937& random, std::size_t size, int alphabet = 256);

// Text-like, run-heavy and repetitive stretches, with copies from up to just past the window and
// repeats of a few bytes, as in pixels.
Bytes MixedInput(std::mt19937& random, std::size_t size);

// Runs of short patterns of up to `longest` bytes, as pixels make, from a small alphabet so that
// runs of different patterns and phases share keys; some runs have a byte changed inside, some
// are copied whole.
Bytes PatternRuns(std::mt19937& random, std::size_t size, std::size_t longest);

// Random tokens valid for a format with this longest match, about `literalPercent` of them
// literals, and the bytes they describe.
struct TokenStream {
  std::vector<plain::Token> tokens;
  Bytes output;
};
TokenStream RandomTokens(std::mt19937& random, std::size_t count, std::uint32_t maxMatch,
                         unsigned literalPercent = 33);

// Tokens that expand hugely into `size` bytes: 4096 literals, then references as long as the
// format allows from 1 to 4096 bytes back, so that a decode that keeps only the last 4096 bytes
// must keep exactly those.
TokenStream ExpandingTokens(std::size_t size, std::uint32_t maxMatch);

}  // namespace pimbrook::test
