#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "PlainFormat.h"

// The encoders' rules, one comparison at a time.
namespace pimbrook::plain {

// A literal (length 0) or a back-reference.
struct Token {
  std::uint32_t length = 0, distance = 0;
  std::uint8_t literal = 0;
};

// The longest match for `pos`, of `minLength` to `maxMatch` bytes, or length 0 when there is none.
// Every start in the window is compared, the farthest first, so a nearer one must be strictly
// longer to be taken.
Token LongestMatch(std::span<const std::uint8_t> in, std::size_t pos, std::uint32_t minLength,
                   std::uint32_t maxMatch);

// The encoders' parse: the longest match at each position, put off by a literal when the one at
// the next byte is at least two longer.
std::vector<Token> Parse(std::span<const std::uint8_t> in, std::uint32_t maxMatch);

// The tokens of the fewest bytes: at every position a literal or each length up to the longest
// match, weighed over every count of tokens in the open group of flags, the shortest path chosen
// from the end back.
std::vector<Token> SmallestParse(Format format, std::span<const std::uint8_t> in);

// The block of `tokens`, whose output is `size` bytes, laid out one token at a time.
Bytes WriteTokens(Format format, const std::vector<Token>& tokens, std::size_t size);

Bytes Encode(Format format, std::span<const std::uint8_t> in);
Bytes EncodeSmallest(Format format, std::span<const std::uint8_t> in);

}  // namespace pimbrook::plain
