#pragma once

#include <array>
#include <cstdint>
#include <vector>

// What the match finder remembers of its earlier searches over one input. Every entry is a fact
// about the input (where a run of a pattern starts or ends, which earlier bytes match a position
// in full), so a search that uses one gives the answer it would give without it: only the cost of
// a search depends on the calls before it. The facts hold because positions are asked for in
// ascending order, so that windows only move up.
namespace pimbrook {

// Where the run of a pattern that ends at `top` starts, by the run's top in a ring; kept from
// input to input, as clearing it for each would cost a small input more than its search. `use`
// tells the input an entry was found in.
struct RunStartRing {
  struct Entry {
    std::uint32_t top, period, start, use;
  };
  std::vector<Entry> entries;
  std::uint32_t use = 0;

  // Starts a new input. Entries of earlier inputs tell by their use that they are not this one's;
  // only when the count wraps could one pass, so then the ring is cleared.
  Entry* Begin(std::uint32_t size) {
    if (++use == 0) entries.clear();
    entries.resize(size, Entry{0, 0, 0, 0});
    return entries.data();
  }
};

// The finder holds it by value, so that its hot fields stay one load from the finder.
struct MatchMemo {
  // The run RunStart found last: in[i] == in[i + period] for every i in [begin, end). `begin` is
  // where the run starts, or, when `clipped`, the low bound `low` it was searched down to. Capped
  // matches inside a long run are searched for every few bytes, and each would otherwise walk the
  // run back to its start again.
  struct KnownRun {
    std::uint32_t begin = 0, end = 0, period = 0, low = 0;
    bool clipped = false;
  };

  // A search whose match reached its limit: at `pos`, from `from`, `length` bytes.
  struct FullMatch {
    std::uint32_t pos = 0, from = 0, length = 0;
  };
  // One for each phase of the longest pattern the run searches take (MatchFinder's kMaxPeriod):
  // long runs are searched every limit bytes, each time in another phase.
  static constexpr std::uint32_t kFullMatches = 4;

  KnownRun knownRun;
  std::array<FullMatch, kFullMatches> fullMatches{};
  std::uint32_t nextFull = 0;
  RunStartRing::Entry* runStarts = nullptr;  // the ring of the finder's tables
  std::uint32_t use = 0;                     // the ring's use for this input
};

}  // namespace pimbrook
