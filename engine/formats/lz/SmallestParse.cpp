// The smallest parse. Each format spends the same two bytes on a reference whatever its distance,
// so at a position only the lengths matter, and every length from 3 up to the longest match there
// can be had at the longest match's own distance (a shorter one is a prefix of it). A longer
// match elsewhere cannot exist, so the literal and those lengths are every token a stream can
// take there, and the shortest path over them, from the end back to the start, is the smallest
// stream. The long form costs a third byte from length 18 on: a length of 18 or more is one choice
// among the others, at its own price, so a 17 and a literal, or a 17 and a shorter reference, are
// weighed against it as any other pair of tokens.
//
// The flags are whole groups (a 32-bit mask word in Yay0 and MIO0, a byte in Yaz0), so a token's
// cost depends on how many flags the open group has left. The path's state at a position is that
// count, and its cost is a vector of one lane per count: cost(p, free). Three facts keep it cheap:
//  - More free flags never cost more, and none costs at most a group more than all of them, as the
//    tokens that can follow are the same whatever the count. So a vector's lanes lie within one
//    group's bytes of its cheapest, and are kept as a base and one small offset a lane.
//  - A token ending at p from a position with `free` flags left leads to cost(p, free - 1), or to
//    a new group and cost(p, groupTokens - 1) when none is left: the vector of p, turned by a lane.
//  - A reference's cost is flat over each form, so each form needs only the minimum of the turned
//    vectors over its lengths' span of end positions. The longest match at p + 1 is at least one
//    shorter than at p (the same distance, a byte on), so as p falls both ends of each span only
//    fall: a window that slides, whose minimum two stacks keep with one minimum a position.
// The path is then walked from the start, taking at each position the first token, longest first,
// whose cost leads to the position's own; the plain version in plain/ searches every state.
#include "formats/lz/SmallestParse.h"

#include <algorithm>
#include <cassert>

#include "formats/EncoderContext.h"
#include "formats/lz/MatchFinder.h"

namespace pimbrook {
namespace {

using Longest = SmallestParseMemory::Longest;
using Costs = SmallestParseMemory::Costs;

// Positions a reference reaches, and a power of two for the index.
constexpr std::uint32_t kRing = 512;
static_assert(kRing > lz::kLongFormMaxMatch, "the ring holds every end a reference reaches");

// A cost for each count of free flags: base + lane[free].
template <std::uint32_t kLanes>
struct CostVector {
  std::uint32_t base;
  std::uint8_t lane[kLanes];
};

// Both passes look at the stop request once per 64 KiB of positions: the search at every position
// takes up to 1.5 s per MiB (two letters at random, the slowest input known), a look costs a
// compare per position.
constexpr std::uint32_t kStopPiece = std::uint32_t{1} << 16;

template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
class ShortestPath {
 public:
  using Vector = CostVector<kLanes>;

  ShortestPath(const LzCosts& costs, SmallestParseMemory& memory, std::uint32_t size,
               const StopRequest* stop)
      : costs_(costs), memory_(memory), size_(size), stop_(stop) {
    ring_.resize(kRing * kArrays);
  }

  void Run();
  void Walk(LzParse& parse) const;

 private:
  // The minimum over a window of positions' turned vectors, for windows whose both ends only move
  // down: the window is [low, high], its lower part [low, mid) kept as suffix minima, its upper
  // part [mid, high] as prefix minima; when the upper part runs out, the lower part becomes it.
  class WindowMin {
   public:
    WindowMin(const Vector* turned, Vector* lower, Vector* upper)
        : turned_(turned), lower_(lower), upper_(upper) {}

    void Move(std::uint32_t low, std::uint32_t high);
    // Lowers `into` to this window's minimum plus `cost`, where the window holds any position.
    void LowerTo(Vector& into, std::uint32_t cost) const;

   private:
    std::uint32_t low_ = 1, mid_ = 1, high_ = 0;  // empty
    const Vector* turned_;
    Vector* lower_;
    Vector* upper_;
  };

  static constexpr std::size_t kArrays = 5;  // turned, and each window's two parts

  Vector* Ring(std::size_t array) { return ring_.data() + array * kRing; }
  std::uint32_t CostAt(std::uint32_t pos, std::uint32_t free) const;
  std::uint32_t After(std::uint32_t end, std::uint32_t free) const;
  std::uint32_t ReferenceCost(std::uint32_t length) const {
    return length >= costs_.longFormFrom ? 3 : 2;
  }
  void Keep(std::uint32_t pos, Vector cost);

  const LzCosts& costs_;
  SmallestParseMemory& memory_;
  std::uint32_t size_;
  const StopRequest* stop_;
  std::vector<Vector> ring_;
};

// Lowers `into` to `from` + cost, lane by lane. Lanes lie within a group's bytes of their base, so
// a vector whose base is further above is nowhere lower.
template <std::uint32_t kGroupBytes, std::uint32_t kLanes>
void Lower(CostVector<kLanes>& into, const CostVector<kLanes>& from, std::uint32_t cost) {
  constexpr std::uint32_t group = kGroupBytes;
  const std::uint32_t base = from.base + cost;
  if (base >= into.base + group + 1) return;
  if (base + group + 1 <= into.base) {
    into = from;
    into.base = base;
    return;
  }
  CostVector<kLanes> result;
  result.base = std::min(base, into.base);
  const auto intoShift = static_cast<std::uint8_t>(into.base - result.base);
  const auto fromShift = static_cast<std::uint8_t>(base - result.base);
  for (std::uint32_t s = 0; s < kLanes; ++s) {
    result.lane[s] = std::min<std::uint8_t>(static_cast<std::uint8_t>(into.lane[s] + intoShift),
                                            static_cast<std::uint8_t>(from.lane[s] + fromShift));
  }
  into = result;
}

template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
void ShortestPath<kLanes, kGroupBytes>::WindowMin::Move(std::uint32_t low, std::uint32_t high) {
  if (high < low) {
    low_ = mid_ = low, high_ = low - 1;
    return;
  }
  if (low_ != low + 1) low_ = mid_ = low + 1, high_ = low;  // a window that starts afresh
  Vector& lowest = lower_[low % kRing];
  lowest = turned_[low % kRing];
  if (low_ != mid_) Lower<kGroupBytes>(lowest, lower_[low_ % kRing], 0);
  low_ = low;
  for (; high_ > high; --high_) {
    if (high_ >= mid_) continue;
    // The upper part is empty: the lower one, less its top, becomes it.
    mid_ = low_;
    upper_[mid_ % kRing] = turned_[mid_ % kRing];
    for (std::uint32_t p = mid_ + 1; p < high_; ++p) {
      upper_[p % kRing] = upper_[(p - 1) % kRing];
      Lower<kGroupBytes>(upper_[p % kRing], turned_[p % kRing], 0);
    }
  }
}

template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
void ShortestPath<kLanes, kGroupBytes>::WindowMin::LowerTo(Vector& into, std::uint32_t cost) const {
  if (low_ > high_) return;
  if (low_ != mid_) Lower<kGroupBytes>(into, lower_[low_ % kRing], cost);
  if (high_ >= mid_) Lower<kGroupBytes>(into, upper_[high_ % kRing], cost);
}

// Keeps a position's costs for the walk, and its turned vector for the positions before it.
template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
void ShortestPath<kLanes, kGroupBytes>::Keep(std::uint32_t pos, Vector cost) {
  // The lanes fall as free flags rise; the last is the cheapest.
  const std::uint8_t least = cost.lane[kLanes - 1];
  cost.base += least;
  Costs& kept = memory_.costs[pos];
  kept.base = cost.base;
  std::fill(std::begin(kept.steps), std::end(kept.steps), std::uint8_t{0});
  for (std::uint32_t s = 0; s < kLanes; ++s) {
    cost.lane[s] = static_cast<std::uint8_t>(cost.lane[s] - least);
    assert(cost.lane[s] <= kGroupBytes);
    for (std::uint32_t k = 0; k < kGroupBytes; ++k) kept.steps[k] += cost.lane[s] > k;
  }
  Vector& turned = Ring(0)[pos % kRing];
  turned.base = cost.base;
  turned.lane[0] = static_cast<std::uint8_t>(kGroupBytes);
  std::copy(cost.lane, cost.lane + kLanes - 1, turned.lane + 1);
}

template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
void ShortestPath<kLanes, kGroupBytes>::Run() {
  const std::uint32_t shortest = std::min(costs_.maxMatch, costs_.longFormFrom - 1);
  const bool longForm = costs_.longFormFrom <= costs_.maxMatch;
  WindowMin shortForm(Ring(0), Ring(1), Ring(2));
  WindowMin longer(Ring(0), Ring(3), Ring(4));
  Keep(size_, Vector{});
  for (std::uint32_t pos = size_; pos-- > 0;) {
    if ((pos & (kStopPiece - 1)) == 0) StopIfAsked(stop_);
    const std::uint32_t length = memory_.longest[pos].length;
    Vector cost = Ring(0)[(pos + 1) % kRing];
    cost.base += 1;
    shortForm.Move(pos + lz::kMinMatch, pos + std::min(length, shortest));
    shortForm.LowerTo(cost, 2);
    if (longForm) {
      longer.Move(pos + costs_.longFormFrom, pos + length);
      longer.LowerTo(cost, 3);
    }
    Keep(pos, cost);
  }
}

template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
std::uint32_t ShortestPath<kLanes, kGroupBytes>::CostAt(std::uint32_t pos,
                                                        std::uint32_t free) const {
  const Costs& kept = memory_.costs[pos];
  std::uint32_t cost = kept.base;
  for (std::uint32_t k = 0; k < kGroupBytes; ++k) cost += free < kept.steps[k];
  return cost;
}

// The cost from `end` on, after a token taken with `free` flags left.
template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
std::uint32_t ShortestPath<kLanes, kGroupBytes>::After(std::uint32_t end,
                                                       std::uint32_t free) const {
  return free == 0 ? kGroupBytes + CostAt(end, kLanes - 1) : CostAt(end, free - 1);
}

template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
void ShortestPath<kLanes, kGroupBytes>::Walk(LzParse& parse) const {
  parse.tokens.clear();
  std::uint32_t literals = 0;
  std::uint32_t free = 0;
  for (std::uint32_t pos = 0; pos < size_;) {
    const std::uint32_t cost = CostAt(pos, free);
    const Longest longest = memory_.longest[pos];
    std::uint32_t length = longest.length;
    while (length >= lz::kMinMatch && ReferenceCost(length) + After(pos + length, free) != cost) {
      --length;
    }
    if (length >= lz::kMinMatch) {
      parse.tokens.push_back({literals, static_cast<std::uint16_t>(length), longest.distance});
      literals = 0;
      pos += length;
    } else {
      assert(1 + After(pos + 1, free) == cost);
      ++literals;
      ++pos;
    }
    free = free == 0 ? kLanes - 1 : free - 1;
  }
  parse.trailingLiterals = literals;
}

// The longest match at every position, none skipped.
void FindEveryLongest(std::span<const std::uint8_t> input, std::uint32_t maxMatch,
                      EncoderContext& context) {
  const auto size = static_cast<std::uint32_t>(input.size());
  std::vector<Longest>& longest = context.smallest.longest;
  longest.assign(size, Longest{0, 0});
  MatchFinder finder(input, context.tables, maxMatch);
  Match match;
  for (std::uint32_t pos = 0, nextLook = kStopPiece; pos < size;) {
    if (pos >= nextLook) {
      StopIfAsked(context.stop);
      nextLook = pos + kStopPiece;
    }
    const std::uint32_t at = finder.FindFrom(pos, match);
    if (at == size) break;
    longest[at] = {static_cast<std::uint16_t>(match.length),
                   static_cast<std::uint16_t>(match.distance)};
    pos = at + 1;
  }
}

template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
void ShortestParse(std::span<const std::uint8_t> input, const LzCosts& costs,
                   EncoderContext& context) {
  const auto size = static_cast<std::uint32_t>(input.size());
  context.smallest.costs.resize(std::size_t{size} + 1);
  ShortestPath<kLanes, kGroupBytes> path(costs, context.smallest, size, context.stop);
  path.Run();
  path.Walk(context.parse);
}

}  // namespace

const LzParse& ParseLzSmallest(std::span<const std::uint8_t> input, const LzCosts& costs,
                               EncoderContext& context) {
  FindEveryLongest(input, costs.maxMatch, context);
  // The two shapes of flags the formats have, fixed when compiled so that the lanes' loops are.
  if (costs.groupTokens == 32 && costs.groupBytes == 4) {
    ShortestParse<32, 4>(input, costs, context);
  } else {
    assert(costs.groupTokens == 8 && costs.groupBytes == 1);
    ShortestParse<8, 1>(input, costs, context);
  }
  return context.parse;
}

}  // namespace pimbrook
