// The longest match at every position, as the plain search (plain::LongestMatch) finds it at each;
// the test holds the two against each other at every position, with each shortcut on and off.
// The search goes from match to match. A match and the bytes it goes on for make a stretch:
//  1. A stretch that goes on past the longest the format takes holds the longest at the next
//     position too, at the same distance, as far as it goes on: those positions need no search.
//  2. The rest inside a stretch take one walk together (LongestInside): a match at one of them
//     that is longer than what the stretch gives it reaches past the stretch, so it runs through
//     the key of the stretch's last two bytes and the byte that ends it. This needs only that the
//     stretch's bytes match, so a stretch may come from any match at all; it is measured to its
//     end (GoOn) only so that 1 serves more positions.
//  3. Chain (`chain`): of the matches that walk finds, the one that reaches furthest, where it
//     reaches past the stretch, is the next stretch, as the positions after the stretch lie inside
//     it; only where none does is the next position searched (MatchFinder::FindFrom). On pixel
//     data this spares about three searches in four (EveryLongestYay0/dirt.png.bin: a search
//     after each of 167,000 walks before, 59,000 searches after).
//  4. Key runs (`keyRuns`): the walk through a key of one byte thrice measures two of each run of
//     that byte, once one has matched as far as any of the others can (MatchFinder.cpp,
//     WalkKeyRuns): x86-64_rabbitizer.bin 1.2 times faster, pixel data 2% slower.
//  5. Covered (`covered`): the walk passes over an occurrence that agrees no further either way
//     than one it measured (MatchFinder.cpp, Measured): the lengths found in 2 are the same, only
//     their distances may differ, and any distance whose bytes match will do.
#include "formats/lz/EveryLongest.h"

#include <algorithm>

#include "formats/EncoderContext.h"
#include "formats/lz/MatchCompare.h"
#include "formats/lz/MatchFinder.h"

namespace pimbrook {
namespace {

using Longest = SmallestParseMemory::Longest;

// A match and how far it goes on: `run` bytes from `at`, from `distance` back.
struct Stretch {
  std::uint32_t at, run, distance;
};

// The stretch a match of at least `match.run` bytes makes; a word at a time, as the stretches of
// data with long matches run for thousands of bytes (EveryLongestYay0/mips_gist_wiseguy_yaz0.bin).
Stretch GoOn(Stretch match, const std::uint8_t* in, std::uint32_t size) {
  const std::uint8_t* const at = in + match.at;
  const std::uint8_t* const from = at - match.distance;
  const std::uint32_t most = size - match.at;
  for (; match.run + 8 <= most; match.run += 8) {
    const std::uint64_t difference =
        lz_detail::Load64(at + match.run) ^ lz_detail::Load64(from + match.run);
    if (difference != 0) {
      match.run += lz_detail::EqualLeadingBytes(difference);
      return match;
    }
  }
  while (match.run < most && at[match.run] == from[match.run]) ++match.run;
  return match;
}

// The positions from `pos` on that a stretch holds to the format's longest or to the input's end,
// whose longest it is; returns the first it does not hold so.
std::uint32_t ServeOutright(const Stretch& stretch, std::uint32_t pos, std::uint32_t size,
                            std::uint32_t maxMatch, Longest* longest) {
  const std::uint32_t end = stretch.at + stretch.run;
  const auto distance = static_cast<std::uint16_t>(stretch.distance);
  if (end >= pos + maxMatch) {
    std::fill(longest + pos, longest + end - maxMatch + 1,
              Longest{static_cast<std::uint16_t>(maxMatch), distance});
    pos = end - maxMatch + 1;
  }
  if (end == size) {
    for (; pos + lz::kMinMatch <= size; ++pos) {
      longest[pos] = {static_cast<std::uint16_t>(std::min(maxMatch, size - pos)), distance};
    }
  }
  return pos;
}

// The longest matches at the positions inside a stretch, from `pos` to `end`, its last two bytes
// and the one that ends it. A longer match at any of them runs through the key at `end`, at its
// own distance, so one walk of that key's chain gives them all: an occurrence that agrees for t
// bytes before `end` gives the position t before it a match of t more bytes than it matches from
// `end` on. Returns the match among them that reaches furthest, as far as the format takes it.
template <typename Finder>
Stretch LongestInside(Finder& finder, const Stretch& stretch, std::uint32_t pos, std::uint32_t size,
                      std::uint32_t maxMatch, Longest* longest) {
  const std::uint32_t end = stretch.at + stretch.run - 2;
  const std::uint32_t behind = end - pos;
  // best[t]: the best rank of the occurrences that agree for t bytes before `end`.
  std::uint32_t best[lz::kLongFormMaxMatch + 1];
  std::fill_n(best, behind + 1, 0u);
  finder.FindThroughKey(end, std::min(maxMatch, size - end), behind, best);
  // The best of those that agree for t bytes or more, and never less than the stretch's own t + 2.
  // An occurrence of another key of the same hash ranks lower than any of the key, and where it
  // agrees for 2 bytes from `end`, its t + 2 bytes match as the stretch's do. Each rank's length
  // is at most `ahead`, so only the format's longest bounds t more.
  using lz_detail::kRankDistanceBits;
  std::uint32_t rank = lz_detail::Rank(2, stretch.distance);
  const auto lengthAt = [maxMatch](std::uint32_t t, std::uint32_t r) {
    return std::min(t + (r >> kRankDistanceBits), maxMatch);
  };
  const auto entry = [](std::uint32_t length, std::uint32_t r) {
    return Longest{static_cast<std::uint16_t>(length),
                   static_cast<std::uint16_t>(r & ((1u << kRankDistanceBits) - 1))};
  };
  // The one that reaches furthest, the first among equals, chosen without a branch: which one it
  // is varies from stretch to stretch (EveryLongestYay0/dirt.png.bin and stones.png.bin 8% faster).
  std::uint32_t furthestEnd = end + 2, furthestT = 0, furthestRank = rank;
  const auto weigh = [&](std::uint32_t t, std::uint32_t length) {
    const bool further = end - t + length > furthestEnd;
    furthestEnd = further ? end - t + length : furthestEnd;
    furthestT = further ? t : furthestT;
    furthestRank = further ? rank : furthestRank;
  };
  // From t = 1 on, t + 2 is a match.
  for (std::uint32_t t = behind; t > 0; --t) {
    rank = std::max(rank, best[t]);
    const std::uint32_t length = lengthAt(t, rank);
    longest[end - t] = entry(length, rank);
    weigh(t, length);
  }
  rank = std::max(rank, best[0]);
  const std::uint32_t length = lengthAt(0, rank);
  longest[end] = length >= lz::kMinMatch ? entry(length, rank) : Longest{0, kMayEnd};
  weigh(0, length);
  return {end - furthestT, lengthAt(furthestT, furthestRank), entry(0, furthestRank).distance};
}

template <typename Finder>
void FindEveryLongestWith(Finder& finder, std::span<const std::uint8_t> input,
                          std::uint32_t maxMatch, EncoderContext& context, bool chain) {
  const auto size = static_cast<std::uint32_t>(input.size());
  const std::uint8_t* const in = input.data();
  std::vector<Longest>& longest = context.smallest.longest;
  longest.resize(size);
  Longest* const out = longest.data();  // a local, which the stores cannot alias
  Match match;
  std::uint32_t reach = 0;  // the furthest end of a match found so far
  for (std::uint32_t pos = 0, looked = 0; pos < size;) {
    const std::uint32_t at = finder.FindFrom(pos, match);
    for (; pos < at; ++pos) out[pos] = {0, pos <= reach ? kMayEnd : std::uint16_t{0}};
    if (at == size) break;
    Stretch stretch = GoOn({at, match.length, match.distance}, in, size);
    out[at] = {static_cast<std::uint16_t>(std::min(maxMatch, stretch.run)),
               static_cast<std::uint16_t>(stretch.distance)};
    ++pos;
    for (;;) {
      if (pos - looked >= kStopPiece) {
        StopIfAsked(context.stop);
        looked = pos;
      }
      const std::uint32_t end = stretch.at + stretch.run;  // the byte that ends it
      pos = ServeOutright(stretch, pos, size, maxMatch, out);
      reach = std::max(reach, end);
      if (end == size || pos + 2 > end) break;
      const Stretch furthest = LongestInside(finder, stretch, pos, size, maxMatch, out);
      pos = end - 1;
      reach = std::max(reach, furthest.at + furthest.run);
      if (!chain || furthest.at + furthest.run <= end) break;
      stretch = GoOn(furthest, in, size);
    }
  }
}

}  // namespace

void FindEveryLongest(std::span<const std::uint8_t> input, std::uint32_t maxMatch,
                      EncoderContext& context, EveryLongestShortcuts shortcuts) {
  if (shortcuts.keyRuns && shortcuts.covered) {
    MatchFinder finder(input, context.tables, maxMatch);
    FindEveryLongestWith(finder, input, maxMatch, context, shortcuts.chain);
  } else {
    MatchShortcuts without;
    without.keyRuns = shortcuts.keyRuns;
    without.covered = shortcuts.covered;
    SwitchableMatchFinder finder(input, context.tables, maxMatch, without);
    FindEveryLongestWith(finder, input, maxMatch, context, shortcuts.chain);
  }
}

}  // namespace pimbrook
