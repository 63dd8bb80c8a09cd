#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "formats/lz/LzLayout.h"
#include "formats/lz/MatchMemo.h"

namespace pimbrook {

struct Match {
  std::uint32_t length = 0;  // 0 when there is none
  std::uint32_t distance = 0;
};

struct MatchPair {
  Match ahead;
  Match here;
};

// The shortcuts, each of which can be switched off; the answers are the same either way, which
// the finder's test checks for each. Off, a search takes the plain chain walk in its place.
struct MatchShortcuts {
  bool scan = true;           // FindFrom passes over positions with no candidate in one loop
  bool pairWalk = true;       // FindPair's two searches share one walk of the chain
  bool fullMatches = true;    // a search that reached its limit answers later ones
  bool prefix = true;         // the chain walk ranks by 16 bytes, measuring only the longest
  bool runs = true;           // chains of short repeating patterns are searched a run at a time
  bool pastRun = true;        // a match longer than the run found through the run's end key
  bool runPastWindow = true;  // inside a run begun below the window, the farthest in phase
  bool knownRun = true;       // a run's start walk stops at the run found last
  bool runStarts = true;      // run starts remembered by the run's top
  bool shortRuns = true;      // a pattern that repeats for less, where the chain holds runs of it
  bool keyRuns = true;        // FindThroughKey measures two of each run of one byte, past one
  bool covered = true;        // FindThroughKey skips an occurrence no longer than one it measured

  bool operator==(const MatchShortcuts&) const = default;
};

// The finder's working memory, kept apart so that a caller encoding many inputs can reuse it.
struct MatchTables {
  std::vector<std::uint32_t> head;  // by key hash: the latest position
  std::vector<std::uint32_t> prev;  // by position, in a ring: the one before with that hash
  RunStartRing runStarts;
};

// Finds, for a position of the input, the longest earlier match within the 4096-byte window that
// the N64 LZ formats share, taking the one farthest back among equal lengths, up to the format's
// longest match. Positions must be asked for in ascending order, each at most once. How it
// searches, and why each shortcut agrees with the plain search, is told in MatchFinder.cpp.
// The encoders' finder (MatchFinder) takes every shortcut, fixed when compiled: checked at run
// time, the switches cost a small input a few percent (EncodeYay0Small). The tests switch them
// one by one (SwitchableMatchFinder).
template <bool kSwitchable>
class BasicMatchFinder {
 public:
  static constexpr std::uint32_t kWindow = lz::kWindow;
  static constexpr std::uint32_t kMinMatch = lz::kMinMatch;

  using Tables = MatchTables;
  using Shortcuts = MatchShortcuts;

  // `input` and `tables` must outlive the finder; `input` must hold fewer than 2^32 bytes.
  // `maxMatch` is the format's longest match, at least kMinMatch.
  BasicMatchFinder(std::span<const std::uint8_t> input, Tables& tables, std::uint32_t maxMatch)
      : BasicMatchFinder(input, tables, maxMatch, Shortcuts{}, 0) {}
  BasicMatchFinder(std::span<const std::uint8_t> input, Tables& tables, std::uint32_t maxMatch,
                   Shortcuts shortcuts) requires kSwitchable
      : BasicMatchFinder(input, tables, maxMatch, shortcuts, 0) {}

  // The best match at `pos` that is at least `minLength` long, or none.
  Match Find(std::uint32_t pos, std::uint32_t minLength);

  // The first position from `pos` on that has a match of at least kMinMatch bytes, with that
  // match, or the input size when none has. `pos` itself must not have been asked for yet.
  std::uint32_t FindFrom(std::uint32_t pos, Match& match);

  // Find(ahead, aheadMin) and then Find(pos, kMinMatch), for `pos` = ahead + aheadMin - 3, in one
  // walk where it can: a match at `ahead` that long carries the key at `pos` at the same offset,
  // so its candidates are those of `pos`, shifted, and the windows of the two coincide.
  MatchPair FindPair(std::uint32_t ahead, std::uint32_t aheadMin, std::uint32_t pos);

  // Every occurrence of the key at `end` within the window, matched for up to `ahead` bytes from
  // `end` on and `behind` bytes before it: one that agrees for t bytes before `end` and a bytes
  // from it raises best[t] to the rank of a bytes at its distance (lz_detail::Rank) where that is
  // more, unless one it raised best with agrees at least as far both ways: then the best rank of
  // t bytes back or more has the same length either way, and only its distance may differ. The
  // walk stops at one that reaches both bounds, which no other can better. A match at a
  // position before `end` that reaches past `end + 2` holds the key at `end` at its own distance,
  // so this finds every match that runs through the key. `best` holds behind + 1 ranks; positions
  // from `end` on must not have been asked for yet.
  void FindThroughKey(std::uint32_t end, std::uint32_t ahead, std::uint32_t behind,
                      std::uint32_t* best);

 private:
  BasicMatchFinder(std::span<const std::uint8_t> input, Tables& tables, std::uint32_t maxMatch,
                   Shortcuts shortcuts, int);

  bool Takes(bool Shortcuts::*shortcut) const {
    if constexpr (kSwitchable) {
      return shortcuts_.*shortcut;
    } else {
      return true;
    }
  }

  // Tuned on build/bench/encode_bench (EncodeYay0/, EncodeMio0/, EncodeYaz0/ over the same fixture
  // inputs); next to each number, the inputs on which it shows.
  //
  // The most hash bits; a short input takes fewer, as a table it must clear on every call costs
  // more than its search. Only speed depends on the hash: every candidate is compared in full.
  // EncodeYay0Small/x86-64_rabbitizer.bin (17, 64 and 300 bytes) for the least, the whole
  // x86-64_rabbitizer.bin and mips_gist_wiseguy_yaz0.bin for the most.
  static constexpr std::uint32_t kMaxHashBits = 16;
  static constexpr std::uint32_t kMinHashBits = 8;
  // Pixels of four bytes repeat with this period (stones.png.bin, ground.png.bin), and a pattern
  // no longer than the key can be told from its rotations by the key alone.
  static constexpr std::uint32_t kMaxPeriod = 4;
  static_assert(kMaxPeriod <= MatchMemo::kFullMatches && kMaxPeriod <= 8);
  // How far a pattern must repeat at a position before its chain is searched a run at a time:
  // the runs of pixel rows that repeat for fewer bytes are short, and cost more than they save.
  // dirt.png.bin, stones.png.bin and tile.png.bin, whose rows repeat for a few pixels.
  static constexpr std::uint32_t kRunCheck = 24;
  // Where matches stop short of kRunCheck (MIO0's 18 bytes), a pattern that repeats for fewer bytes
  // at a position, or not at all, is searched a run at a time too, once the first kDenseCheck
  // entries of its chain show kDenseInPhase that follow the one before by a period: pixel rows
  // hold runs of the pixel that a position near a run's end shares. A chain of scattered entries
  // costs the run search more than the walk. EncodeMio0/tile.png.bin (1.3 times as fast); the
  // look costs stones.png.bin and ground.png.bin, whose chains are short, about 1%; 8 or 32
  // entries, or 12 of 16, measured slower.
  static constexpr std::uint32_t kDenseCheck = 16;
  static constexpr std::uint32_t kDenseInPhase = 14;
  // The same for the lookahead's pair of searches, whose shared walk costs less than two searches
  // where the runs are not long. ground.png.bin and stones.png.bin.
  static constexpr std::uint32_t kPairRunCheck = 64;
  // How far past the known run a search may look for its continuation: a run that goes on is met
  // again within a limit (273 bytes) of its known end. ground.png.bin, of long runs of one byte.
  static constexpr std::uint32_t kRunReach = 512;
  // A position's link is needed only while it is in the window, and each position is searched
  // before it is entered, so entering it may overwrite the link of the one a window back.
  static constexpr std::uint32_t kRing = kWindow;

  std::uint32_t Hash(std::uint32_t pos) const;
  static constexpr std::uint32_t kHashMultiplier = 0x9E3779B1u;
  std::uint32_t HashKey(std::uint32_t key) const { return (key * kHashMultiplier) >> hashShift_; }

  // Links `pos` into the chain whose head is `slot`, in the links `prev`: the finder's own, held
  // in a local by the loops whose stores could otherwise alias it. Links are absolute positions,
  // left to point past the window, so that following one is a single load.
  static void Enter(std::uint32_t* prev, std::uint32_t pos, std::uint32_t& slot) {
    prev[pos % kRing] = slot;
    slot = pos;
  }
  // The one walk of a chain: `visit` sees each entry from `cand` on that lies at or above `low`,
  // nearest first, until it returns false where it returns a bool. Returns the entry it stopped
  // at, from which a walk to a lower bound goes on.
  template <typename Visit>
  std::uint32_t Walk(std::uint32_t cand, std::uint32_t low, Visit visit) const {
    const std::uint32_t* const prev = prev_;
    for (; InWindow(cand, low); cand = prev[cand % kRing]) {
      if constexpr (std::is_same_v<decltype(visit(cand)), bool>) {
        if (!visit(cand)) break;
      } else {
        visit(cand);
      }
    }
    return cand;
  }
  // Whether a chain entry lies at or above `low`, the window's start; entries past the window and
  // the end marker wrap around to large differences.
  static bool InWindow(std::uint32_t cand, std::uint32_t low) { return cand - low < kWindow; }
  static std::uint32_t Low(std::uint32_t pos) { return pos > kWindow ? pos - kWindow : 0; }

  // The walks of the chain (MatchFinder.cpp).
  void InsertBefore(std::uint32_t pos);
  Match Search(std::uint32_t pos, std::uint32_t first, std::uint32_t minLength,
               std::uint32_t limit);
  Match SearchChain(std::uint32_t pos, std::uint32_t first, std::uint32_t minLength,
                    std::uint32_t limit);
  MatchPair SearchPair(std::uint32_t ahead, std::uint32_t aheadMin, std::uint32_t pos,
                       std::uint32_t first) const;
  // The answer of a walk that ranked the candidates of `pos` by their prefixes.
  Match Best(const std::uint32_t* longer, std::uint32_t longers, std::uint32_t best,
             std::uint32_t pos, std::uint32_t minLength, std::uint32_t limit) const;
  Match LongestOf(const std::uint32_t* candidates, std::uint32_t count, std::uint32_t pos,
                  std::uint32_t minLength, std::uint32_t limit) const;
  std::uint32_t CommonLength(std::uint32_t a, std::uint32_t b, std::uint32_t limit) const;
  std::uint32_t AgreeingBefore(std::uint32_t a, std::uint32_t b, std::uint32_t most) const;
  std::uint32_t Next(std::uint32_t cand) const { return prev_[cand % kRing]; }
  // What a walk through a key leaves: the entry it stopped at, and whether one reached both bounds.
  struct KeyWalk {
    std::uint32_t cand;
    bool full;
  };
  template <typename After, typename Before>
  KeyWalk WalkUncovered(std::uint32_t cand, std::uint32_t floor, std::uint32_t end,
                        std::uint32_t ahead, std::uint32_t behind, const After& after,
                        const Before& before, std::uint32_t* best) const;
  template <typename Measure>
  std::uint32_t WalkKeyRuns(std::uint32_t cand, std::uint32_t floor, std::uint32_t end,
                            std::uint32_t ahead, std::uint32_t behind, Measure& measure,
                            const std::uint32_t& forth, const std::uint32_t& back) const;

  // The searches a run at a time (RunSearch.cpp).
  std::uint32_t ShortPeriod(std::uint32_t pos) const;
  std::uint32_t ChainPeriod(std::uint32_t pos, std::uint32_t first, std::uint32_t low) const;
  bool LongRunAt(std::uint32_t pos) const;
  Match SearchRuns(std::uint32_t period, std::uint32_t pos, std::uint32_t first,
                   std::uint32_t minLength, std::uint32_t limit);
  template <std::uint32_t kPeriod>
  Match SearchInRun(std::uint32_t pos, std::uint32_t first, std::uint32_t minLength,
                    std::uint32_t limit);
  template <std::uint32_t kPeriod>
  Match BestInRun(std::uint32_t pos, std::uint32_t farthest, std::uint32_t nearest,
                  std::uint32_t limit, std::uint32_t runAtPos) const;
  Match SearchPastRun(std::uint32_t pos, std::uint32_t run, std::uint32_t limit) const;
  Match InRunPastWindow(std::uint32_t pos, std::uint32_t low, std::uint32_t limit);
  std::uint32_t RunStart(std::uint32_t x, std::uint32_t low, std::uint32_t period);
  std::uint32_t RememberedRunStart(std::uint32_t x, std::uint32_t low, std::uint32_t period);
  std::uint32_t RunEnd(std::uint32_t x, std::uint32_t bound, std::uint32_t period) const;
  std::uint32_t LengthIfAtLeast(std::uint32_t from, std::uint32_t to, std::uint32_t atLeast,
                                std::uint32_t limit) const;

  const std::uint8_t* in_;
  std::uint32_t size_;
  std::uint32_t maxMatch_;
  std::uint32_t hashShift_;
  std::uint32_t inserted_ = 0;  // positions below this are in the chains
  std::uint32_t* head_;
  std::uint32_t* prev_;
  MatchMemo memo_;
  Shortcuts shortcuts_;
};

using MatchFinder = BasicMatchFinder<false>;
using SwitchableMatchFinder = BasicMatchFinder<true>;

}  // namespace pimbrook
