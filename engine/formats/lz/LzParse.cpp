#include "formats/lz/LzParse.h"

#include "formats/EncoderContext.h"

namespace pimbrook {

// The console's encoders are greedy with one step of lookahead: a match is put off by one byte
// only when the match at the next byte is at least two bytes longer.
const LzParse& ParseLz(std::span<const std::uint8_t> input, std::uint32_t maxMatch,
                       EncoderContext& context) {
  const auto size = static_cast<std::uint32_t>(input.size());
  MatchFinder finder(input, context.tables, maxMatch);
  LzParse& parse = context.parse;
  parse.tokens.clear();
  std::uint32_t literals = 0;
  Match match;
  std::uint32_t pos = 0;
  std::uint32_t matchAt = finder.FindFrom(0, match);
  // One look at the stop request per 256 KiB of input, a compare per token otherwise: the slowest
  // input known (two letters at random) takes 0.17 s per MiB.
  constexpr std::uint32_t kStopPiece = std::uint32_t{1} << 18;
  std::uint32_t nextLook = kStopPiece;
  while (matchAt < size) {
    if (matchAt >= nextLook) {
      StopIfAsked(context.stop);
      nextLook = matchAt + kStopPiece;
    }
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
