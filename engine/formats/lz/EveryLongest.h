#pragma once

#include <cstdint>
#include <span>

namespace pimbrook {

struct EncoderContext;

// In SmallestParseMemory::Longest's distance field, a position without a match that a reference
// may end at; the smallest parse looks at the costs of those positions only.
inline constexpr std::uint16_t kMayEnd = 1;

// The searches over every position look at the stop request once per 64 KiB of positions: the
// search at every position took up to 1.5 s per MiB (two letters at random, the slowest input
// known), a look costs a compare per position.
inline constexpr std::uint32_t kStopPiece = std::uint32_t{1} << 16;

// The shortcuts of the search at every position, each of which can be switched off; the answers
// are the same either way, which the search's test checks.
struct EveryLongestShortcuts {
  bool chain = true;    // a match found inside another is followed without a search of its own
  bool keyRuns = true;  // the walk through a key of one byte measures two of each earlier run
  bool covered = true;  // the walk passes over an occurrence no longer than one it measured
};

// The longest match at every position of `input`, none skipped, up to `maxMatch` bytes, into
// context.smallest.longest: its length and a distance it has, or length 0 and kMayEnd where a
// match found ends at or past the position. How, and why it is the plain search's, is told in
// EveryLongest.cpp.
void FindEveryLongest(std::span<const std::uint8_t> input, std::uint32_t maxMatch,
                      EncoderContext& context, EveryLongestShortcuts shortcuts = {});

}  // namespace pimbrook
