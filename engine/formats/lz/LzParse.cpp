#include "formats/lz/LzParse.h"

#include "formats/lz/MatchFinder.h"

namespace pimbrook {
namespace {

// Working memory kept between calls on a thread: rebuilding a ROM encodes many blocks, and fresh
// pages for the tables would cost more than the encoding of a small block.
struct Scratch {
  MatchFinder::Tables tables;
  LzParse parse;
};

}  // namespace

// The console's encoders are greedy with one step of lookahead: a match is put off by one byte
// only when the match at the next byte is at least two bytes longer.
const LzParse& ParseLz(std::span<const std::uint8_t> input, std::uint32_t maxMatch) {
  thread_local Scratch scratch;
  const auto size = static_cast<std::uint32_t>(input.size());
  MatchFinder finder(input, scratch.tables, maxMatch);
  LzParse& parse = scratch.parse;
  parse.tokens.clear();
  std::uint32_t literals = 0;
  Match match;
  std::uint32_t pos = 0;
  std::uint32_t matchAt = finder.FindFrom(0, match);
  while (matchAt < size) {
    literals += matchAt - pos;
    pos = matchAt;
    const MatchPair next = finder.FindPair(pos + 1, match.length + 2, pos + match.length);
    if (next.ahead.length != 0) {
      ++literals;
      ++pos;
      match = next.ahead;
    }
    parse.tokens.push_back({literals, static_cast<std::uint16_t>(match.length),
                            static_cast<std::uint16_t>(match.distance)});
    literals = 0;
    pos += match.length;
    if (next.ahead.length != 0) {
      matchAt = finder.FindFrom(pos, match);
    } else if (next.here.length != 0) {
      match = next.here;
      matchAt = pos;
    } else {  // the pair search has already looked at this position
      matchAt = pos < size ? finder.FindFrom(pos + 1, match) : size;
    }
  }
  literals += size - pos;
  parse.trailingLiterals = literals;
  return parse;
}

}  // namespace pimbrook
