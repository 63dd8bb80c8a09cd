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
// whose cost leads to the position's own; the plain version in plain/ searches every state. The
// walk looks at the costs of positions with a match and of those a reference may end at only, so
// only theirs are kept; a stretch of other positions is literals whatever the path, and is crossed
// in one step (Literals). The longest match at every position comes first (EveryLongest.cpp).
#include "formats/lz/SmallestParse.h"

#include <algorithm>
#include <bit>
#include <cassert>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/EncoderContext.h"
#include "formats/lz/EveryLongest.h"
#include "formats/lz/MatchFinder.h"

namespace pimbrook {
namespace {

using Longest = SmallestParseMemory::Longest;
using Costs = SmallestParseMemory::Costs;

// Positions a reference reaches, and a power of two for the index.
constexpr std::uint32_t kRing = 512;
static_assert(kRing > lz::kLongFormMaxMatch, "the ring holds every end a reference reaches");

// The lanes' arithmetic, a register at a time where SSE2 is there.
template <std::uint32_t kLanes>
struct Lanes {
  static constexpr std::uint32_t kStored = CostVector<kLanes>::kStored;
  static_assert(kStored % 16 == 0 && kLanes <= 32);

  // out = min(a + aShift, b + bShift), lane by lane; no lane passes 255.
  static void MinShifted(std::uint8_t* out, const std::uint8_t* a, std::uint8_t aShift,
                         const std::uint8_t* b, std::uint8_t bShift) {
#if defined(__SSE2__)
    const __m128i as = _mm_set1_epi8(static_cast<char>(aShift));
    const __m128i bs = _mm_set1_epi8(static_cast<char>(bShift));
    for (std::uint32_t r = 0; r < kStored; r += 16) {
      const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a + r));
      const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b + r));
      _mm_store_si128(reinterpret_cast<__m128i*>(out + r),
                      _mm_min_epu8(_mm_add_epi8(x, as), _mm_add_epi8(y, bs)));
    }
#else
    for (std::uint32_t s = 0; s < kStored; ++s) {
      out[s] = std::min<std::uint8_t>(static_cast<std::uint8_t>(a[s] + aShift),
                                      static_cast<std::uint8_t>(b[s] + bShift));
    }
#endif
  }

  // out = [first, in[0], ..., in[kLanes - 2]].
  static void Turn(std::uint8_t* out, const std::uint8_t* in, std::uint8_t first) {
#if defined(__SSE2__)
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
    _mm_store_si128(reinterpret_cast<__m128i*>(out),
                    _mm_or_si128(_mm_slli_si128(low, 1), _mm_cvtsi32_si128(first)));
    if constexpr (kStored == 32) {
      const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(in + 16));
      _mm_store_si128(reinterpret_cast<__m128i*>(out + 16),
                      _mm_or_si128(_mm_slli_si128(high, 1), _mm_srli_si128(low, 15)));
    }
#else
    for (std::uint32_t s = kStored; s-- > 1;) out[s] = in[s - 1];
    out[0] = first;
#endif
  }

  // Takes `least` off every lane, where no lane that is read holds less.
  static void Subtract(std::uint8_t* lanes, std::uint8_t least) {
#if defined(__SSE2__)
    const __m128i by = _mm_set1_epi8(static_cast<char>(least));
    for (std::uint32_t r = 0; r < kStored; r += 16) {
      __m128i* at = reinterpret_cast<__m128i*>(lanes + r);
      _mm_store_si128(at, _mm_sub_epi8(_mm_load_si128(at), by));
    }
#else
    for (std::uint32_t s = 0; s < kStored; ++s)
      lanes[s] = static_cast<std::uint8_t>(lanes[s] - least);
#endif
  }

  // How many of the first kLanes lanes hold more than `k`, for lanes of at most 127 that fall
  // from the first on: the count of the leading ones, which needs no population count, an
  // instruction the processors the build targets may lack.
  static std::uint32_t CountAbove(const std::uint8_t* lanes, std::uint8_t k) {
#if defined(__SSE2__)
    const __m128i by = _mm_set1_epi8(static_cast<char>(k));
    std::uint32_t bits = 0;
    for (std::uint32_t r = 0; r < kStored; r += 16) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + r));
      bits |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, by))) << r;
    }
    if constexpr (kLanes < 32) bits &= (1u << kLanes) - 1;
    return static_cast<std::uint32_t>(std::countr_one(bits));
#else
    std::uint32_t count = 0;
    for (std::uint32_t s = 0; s < kLanes; ++s) count += lanes[s] > k;
    return count;
#endif
  }
};

template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
class ShortestPath {
 public:
  using Vector = CostVector<kLanes>;

  ShortestPath(const LzCosts& costs, SmallestParseMemory& memory, std::uint32_t size,
               const StopRequest* stop)
      : costs_(costs), memory_(memory), size_(size), stop_(stop), ring_(RingOf(memory)) {
    // Every entry is written before it is read, so one input's entries may stay for the next.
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
  void Keep(std::uint32_t pos, Vector& cost, bool walked);
  Vector Literals(const Vector& turned, std::uint32_t count) const;
  // Literals no reference ends among are taken in one step from this many on: fewer cost less
  // one at a time (EncodeSmallestYay0/x86-64_rabbitizer.bin, dirt.png).
  static constexpr std::uint32_t kLiteralsAtOnce = 8;

  const LzCosts& costs_;
  SmallestParseMemory& memory_;
  std::uint32_t size_;
  const StopRequest* stop_;
  std::vector<Vector>& ring_;

  static std::vector<Vector>& RingOf(SmallestParseMemory& memory) {
    if constexpr (kLanes == 32) {
      return memory.wordRing;
    } else {
      return memory.byteRing;
    }
  }
};

// Lowers `into` to `from` + cost, lane by lane. Lanes lie within a group's bytes of their base, so
// a vector whose base is further above is nowhere lower.
template <std::uint32_t kGroupBytes, std::uint32_t kLanes>
inline void Lower(CostVector<kLanes>& into, const CostVector<kLanes>& from, std::uint32_t cost) {
  const std::uint32_t base = from.base + cost;
  if (base > into.base + kGroupBytes) return;
  if (base + kGroupBytes < into.base) {
    into = from;
    into.base = base;
    return;
  }
  const std::uint32_t least = std::min(base, into.base);
  Lanes<kLanes>::MinShifted(into.lane, into.lane, static_cast<std::uint8_t>(into.base - least),
                            from.lane, static_cast<std::uint8_t>(base - least));
  into.base = least;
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

// Turns a position's costs for the positions before it, and keeps them for the walk where it
// may look at them.
template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
inline void ShortestPath<kLanes, kGroupBytes>::Keep(std::uint32_t pos, Vector& cost, bool walked) {
  // The lanes fall as free flags rise; the last is the cheapest.
  const std::uint8_t least = cost.lane[kLanes - 1];
  cost.base += least;
  Lanes<kLanes>::Subtract(cost.lane, least);
  Vector& turned = Ring(0)[pos % kRing];
  turned.base = cost.base;
  Lanes<kLanes>::Turn(turned.lane, cost.lane, kGroupBytes);
  if (!walked) return;
  Costs& kept = memory_.costs[pos];
  kept.base = cost.base;
  for (std::uint32_t k = 0; k < 4; ++k) {
    kept.steps[k] =
        k < kGroupBytes ? static_cast<std::uint8_t>(Lanes<kLanes>::CountAbove(cost.lane, k)) : 0;
  }
}

template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
void ShortestPath<kLanes, kGroupBytes>::Run() {
  const std::uint32_t shortest = std::min(costs_.maxMatch, costs_.longFormFrom - 1);
  const bool longForm = costs_.longFormFrom <= costs_.maxMatch;
  WindowMin shortForm(Ring(0), Ring(1), Ring(2));
  WindowMin longer(Ring(0), Ring(3), Ring(4));
  Vector cost{};
  Keep(size_, cost, true);
  cost = Ring(0)[size_ % kRing];
  std::uint32_t looked = size_;
  for (std::uint32_t pos = size_; pos-- > 0;) {
    if (looked - pos >= kStopPiece) {
      StopIfAsked(stop_);
      looked = pos;
    }
    const Longest longest = memory_.longest[pos];
    if (longest.length == 0 && longest.distance != kMayEnd) {
      std::uint32_t from = pos;  // the literals that no reference ends among, from here to pos
      while (from > 0 && memory_.longest[from - 1].length == 0 &&
             memory_.longest[from - 1].distance != kMayEnd) {
        --from;
      }
      if (pos + 1 - from >= kLiteralsAtOnce) {
        cost = Literals(cost, pos + 1 - from);
        Keep(from, cost, false);
        cost = Ring(0)[from % kRing];
        pos = from;
        continue;
      }
    }
    cost.base += 1;
    // Without a match here, both windows are empty, and the next position back with a match has
    // a window of its own, three bytes on, that starts afresh.
    if (longest.length != 0) {
      shortForm.Move(pos + lz::kMinMatch, pos + std::min<std::uint32_t>(longest.length, shortest));
      shortForm.LowerTo(cost, 2);
      if (longForm) {
        longer.Move(pos + costs_.longFormFrom, pos + longest.length);
        longer.LowerTo(cost, 3);
      }
    }
    Keep(pos, cost, longest.length != 0 || longest.distance == kMayEnd);
    // The literal before this position leads to its turned costs.
    cost = Ring(0)[pos % kRing];
  }
}

// The costs before `count` literals, from the turned costs after them. Each literal turns the
// lanes by one and costs a byte, and a group's bytes where it starts one: so `count` of them turn
// the lanes by count % kLanes, and cost count bytes, a group for each whole kLanes of them, and one
// more for the lanes that wrap around.
template <std::uint32_t kLanes, std::uint32_t kGroupBytes>
auto ShortestPath<kLanes, kGroupBytes>::Literals(const Vector& turned, std::uint32_t count) const
    -> Vector {
  std::uint8_t after[kLanes];
  std::copy(turned.lane + 1, turned.lane + kLanes, after);
  after[kLanes - 1] = 0;
  const std::uint32_t turns = count % kLanes;
  Vector cost{};
  cost.base = turned.base + count + kGroupBytes * (count / kLanes);
  for (std::uint32_t s = 0; s < kLanes; ++s) {
    cost.lane[s] = s < turns ? static_cast<std::uint8_t>(kGroupBytes + after[s + kLanes - turns])
                             : after[s - turns];
  }
  return cost;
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
    const Longest longest = memory_.longest[pos];
    if (longest.length == 0) {  // the one token there is
      ++literals;
      ++pos;
      free = free == 0 ? kLanes - 1 : free - 1;
      continue;
    }
    const std::uint32_t cost = CostAt(pos, free);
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
