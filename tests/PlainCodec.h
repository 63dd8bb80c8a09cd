#pragma once

#include <random>
#include <vector>

#include "TestSupport.h"

// The formats written as plainly as possible, to hold the fast codecs against.
namespace pimbrook::test {

// A literal (length 0) or a back-reference.
struct PlainToken {
  std::uint32_t length = 0, distance = 0;
  std::uint8_t literal = 0;
};

// The encoders' rules: every start in the window is compared, the farthest first, so a nearer one
// must be strictly longer to be taken; a match is put off by a literal when the one at the next
// byte is at least two longer.
std::vector<PlainToken> PlainParse(const Bytes& in, std::uint32_t maxMatch);

// The block of `tokens`, whose output is `size` bytes, laid out one token at a time.
Bytes WriteTokens(BlockFormat format, const std::vector<PlainToken>& tokens, std::size_t size);

Bytes PlainEncode(BlockFormat format, const Bytes& in);

// Random tokens valid for a format with this longest match, and the bytes they describe.
struct TokenStream {
  std::vector<PlainToken> tokens;
  Bytes output;
};
TokenStream RandomTokens(std::mt19937& random, std::size_t count, std::uint32_t maxMatch);

// Tokens that expand hugely into `size` bytes: 4096 literals, then references as long as the
// format allows from 1 to 4096 bytes back, so that a decode that keeps only the last 4096 bytes
// must keep exactly those.
TokenStream ExpandingTokens(std::size_t size, std::uint32_t maxMatch);

}  // namespace pimbrook::test
