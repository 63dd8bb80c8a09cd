// The longest match at every position. A match that goes on past the longest the format takes
// holds the longest at the next position too, at the same distance, as far as it goes on: those
// positions need no search. The rest inside a match take one walk together (LongestInside).
#include "formats/lz/EveryLongest.h"

#include <algorithm>

#include "formats/EncoderContext.h"
#include "formats/lz/MatchFinder.h"

namespace pimbrook {
namespace {

using Longest = SmallestParseMemory::Longest;

// The longest matches at the positions inside a match found at `at`, from `pos` to `end`, where
// the match runs `run` bytes from `distance` back and `end` is its last two bytes and the one
// that ends it. A longer match at any of them runs through the key at `end`, at its own distance,
// so one walk of that key's chain gives them all: an occurrence that agrees for t bytes before
// `end` gives the position t before it a match of t more bytes than it matches from `end` on.
// Returns the furthest end of those matches.
std::uint32_t LongestInside(MatchFinder& finder, std::uint32_t at, std::uint32_t run,
                            std::uint32_t distance, std::uint32_t pos, std::uint32_t size,
                            std::uint32_t maxMatch, SmallestParseMemory& memory) {
  const std::uint32_t end = at + run - 2;
  const std::uint32_t behind = end - pos;
  finder.FindThroughKey(end, std::min(maxMatch, size - end), behind, memory.occurrences);
  // best[t]: the longest run from `end` on, and its distance, of the occurrences that agree for
  // t bytes or more before it.
  struct Best {
    std::uint32_t ahead = 0, distance = 0;
  };
  Best best[lz::kLongFormMaxMatch + 1];
  for (const KeyOccurrence& found : memory.occurrences) {
    Best& at = best[std::min(found.behind, behind)];
    if (found.ahead > at.ahead) at = {found.ahead, found.distance};
  }
  for (std::uint32_t t = behind; t-- > 0;) {
    if (best[t + 1].ahead > best[t].ahead) best[t] = best[t + 1];
  }
  std::uint32_t reach = 0;
  for (std::uint32_t t = behind + 1; t-- > 0;) {
    const std::uint32_t x = end - t;
    std::uint32_t length = run - (x - at), from = distance;
    if (t + best[t].ahead > length) length = t + best[t].ahead, from = best[t].distance;
    length = std::min({length, maxMatch, size - x});
    memory.longest[x] = length >= lz::kMinMatch ? Longest{static_cast<std::uint16_t>(length),
                                                          static_cast<std::uint16_t>(from)}
                                                : Longest{0, kMayEnd};
    reach = std::max(reach, x + length);
  }
  return reach;
}

}  // namespace

void FindEveryLongest(std::span<const std::uint8_t> input, std::uint32_t maxMatch,
                      EncoderContext& context) {
  const auto size = static_cast<std::uint32_t>(input.size());
  const std::uint8_t* const in = input.data();
  SmallestParseMemory& memory = context.smallest;
  std::vector<Longest>& longest = memory.longest;
  longest.resize(size);
  MatchFinder finder(input, context.tables, maxMatch);
  Match match;
  std::uint32_t reach = 0;  // the furthest end of a match found so far
  for (std::uint32_t pos = 0, looked = 0; pos < size;) {
    if (pos - looked >= kStopPiece) {
      StopIfAsked(context.stop);
      looked = pos;
    }
    const std::uint32_t at = finder.FindFrom(pos, match);
    for (; pos < at; ++pos) longest[pos] = {0, pos <= reach ? kMayEnd : std::uint16_t{0}};
    if (at == size) break;
    std::uint32_t run = match.length;  // how far the match goes on
    if (run == std::min(maxMatch, size - at)) {
      while (at + run < size && in[at + run] == in[at + run - match.distance]) ++run;
    }
    const auto distance = static_cast<std::uint16_t>(match.distance);
    do {
      longest[pos] = {static_cast<std::uint16_t>(std::min(maxMatch, run - (pos - at))), distance};
      ++pos;
    } while (pos + lz::kMinMatch <= size && run - (pos - at) >= std::min(maxMatch, size - pos));
    reach = std::max(reach, at + run);
    if (at + run < size && pos + 2 <= at + run) {
      reach =
          std::max(reach, LongestInside(finder, at, run, distance, pos, size, maxMatch, memory));
      pos = at + run - 1;
    }
  }
}

}  // namespace pimbrook
