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
// count, and its cost a vector of one lane per count: cost(p, free). What keeps it cheap:
//  - A stream's size is its data bytes D and G bytes of flags for every N tokens, whole: from p
//    with `free` flags left, a rest of K tokens costs D + G * ceil(max(0, K - free) / N). So more
//    free flags never cost more, and none costs at most G more than all of them. A vector is then
//    its cheapest lane, the base, and G steps, one a level above it: the count of free flags
//    below which a lane lies that level or more above the base (Costs; one byte a step).
//  - Lane by lane minima are minima of steps level by level, once both vectors are read from the
//    lower base: the higher one's steps move up by the difference, its lowest levels below every
//    lane (step N). A vector G or more above the other is nowhere lower.
//  - A token ending at p from a position with `free` flags left leads to cost(p, free - 1), or to
//    a new group and cost(p, N - 1) + G when none is left: the vector of p turned by a lane, every
//    step one up. Turning commutes with minima, so the vectors are kept as they are, and turned
//    once a position, after the minimum over the tokens.
//  - A reference's cost is flat over each form, and of a form's span of ends [lo, hi] only the
//    top three count. From an end e <= hi - 3, a smallest parse starts with a literal (then the
//    end e + 1, at the same price, spares its byte and its token), a reference that ends at t <=
//    hi (then the end t spares it), or one that ends past hi, so of 4 bytes or more (then the end
//    e + 1 and that reference less its first byte, still a match at its distance, cost no more).
//    Neither D nor K rises in any case, so some end above e is never worse than e, and the
//    minimum over the span is the minimum over its top three. With the long form there, a short
//    end e of those three whose parse starts with a 3-byte reference is no better than the long
//    end e + 3 where the match reaches it (a reference of 3 bytes for two of 2), so the short ends
//    below the match's end less 2 drop out too: inside a long match the short form has one end.
//
// Yaz0 needs none of this. Its block is the header, then groups of a flag byte and up to 8
// tokens, and nothing after the last: D + ceil(K / 8) bytes past the header, which is
// ceil((8D + K) / 8) as D is whole. Ceil is monotone, so a parse of the fewest bits 8D + K (9 a
// literal, 17 a reference of 2 bytes, 25 one of 3) is a parse of the fewest bytes, whatever its
// ties. Bits add up token by token, and the arguments here for the top three ends and for long
// copies hold for them as they are, each showing that neither D nor K rises. So Yaz0's pass keeps
// one cost a position (BitPath), with the length of its first token in its low bits, kept by
// position for the walk, which follows them; the costs need only a ring past the longest match.
// Beside each cost the ring keeps the least of it and the two below, made as the cost is, so a
// step reads a form's top three at once: two reads and no branch on the length.
//
// Yay0's and MIO0's path is then walked from the start, taking at each position the first of the
// tokens the pass weighed, longest first, whose cost leads to the position's own; the plain version
// in plain/ searches every state. The walk looks at the costs of positions with a match and of
// those a reference may end at only; a stretch of other positions is literals whatever the path,
// and is crossed in one step (Before a count of tokens: k of them turn the steps by k, and wrap
// those that pass N to the top, a level up).
//
// Inside a long copy the path is known. Let in[x] == in[x - d] for every x in [a, e), and M be the
// format's longest match. From any q in [a, e) with q + 3M + 1 <= e, and any count of free flags,
// a smallest parse starts with an M-byte reference at distance d. Take a smallest parse from q,
// and its tokens from q up to the last, ending at f, that ends at or before e. The token after it,
// if any, crosses e, so f > e - M, and m = f - q >= 2M + 2. Every length up to M is to be had at
// distance d at every position of [q, f), so those tokens may be replaced by a cover of m bytes:
// m / M references of M bytes, and for the rest r: nothing, a literal (r = 1), M - 1 and 3 in
// place of one of them (r = 2, which needs m >= 2M + 2), or one reference. Its ceil(m / M) tokens
// are the fewest any cover has, and its data bytes too. Count a cover's tokens of an M-byte
// reference's price c (3, the long form; 2 in MIO0, every reference): with more than k = m / M
// of them it pays (k + 1)c, which no rest passes; with k, the rest r is left to cheaper tokens,
// which pay at least the canonical rest's price (1 for r = 1, 2 for r = 2 to 17, 3 from 18; in
// MIO0, where only literals are cheaper, r up to r = 2 and 2 beyond); with j < k, (k - j)M bytes
// more are left to tokens of 2 bytes for 17 at best (literals in MIO0), far more than c for each.
// So D and K do not rise, nor does the size, and the cover may begin with an M-byte reference.
// Hence cost(q) = cost of an M-byte reference plus cost(q + M) turned, for every q of the stretch's
// deep part, and k steps of it are as k literals of that price: the pass computes the last M
// positions of the deep part one step each, the first M (which the references from before the
// stretch reach) in one jump each, and none between; the walk crosses the deep part by M-byte
// references (Stretch; in Yaz0 it takes M as the length chosen at each). A stretch is seen where
// consecutive positions have the longest match at one distance: [lo, hi] of them copy [lo, hi + M).
//
// The longest match at every position comes first (EveryLongest.cpp).
#include "formats/lz/SmallestParse.h"

#include <algorithm>
#include <array>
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
using Stretch = SmallestParseMemory::Stretch;

// The vectors' arithmetic on steps of at most 127, one a byte, for flags in 32-bit words: a lane
// for each of a word's 32 flags, and a step for each of its 4 bytes.
struct Vectors {
  static constexpr std::uint32_t kLanes = 32, kGroupBytes = 4;
  static constexpr std::uint32_t kMask =
      static_cast<std::uint32_t>((std::uint64_t{1} << (8 * kGroupBytes)) - 1);
  static constexpr std::uint32_t kOnes = 0x01010101u & kMask;

  // The steps of a vector read from `levels` below its base, at most kGroupBytes: every lane lies
  // above the new lowest levels. The steps go above a group of steps N, and a shift takes the
  // group's worth that ends `levels` into them.
  static std::uint32_t Raise(std::uint32_t steps, std::uint32_t levels) {
    const std::uint64_t filled = std::uint64_t{steps} << (8 * kGroupBytes) | kLanes * kOnes;
    return static_cast<std::uint32_t>(filled >> (8 * (kGroupBytes - levels))) & kMask;
  }

  // The smaller of each pair of bytes: SSE2's byte minimum where it is there, which leaves the
  // integer units to the rest (7% on EncodeSmallestYay0/dirt.png.bin against a borrow-free
  // subtraction a byte).
  static std::uint32_t MinBytes(std::uint32_t x, std::uint32_t y) {
#if defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_min_epu8(
        _mm_cvtsi32_si128(static_cast<int>(x)), _mm_cvtsi32_si128(static_cast<int>(y)))));
#else
    std::uint32_t least = 0;
    for (std::uint32_t k = 0; k < 32; k += 8) least |= std::min(x >> k & 0xFF, y >> k & 0xFF) << k;
    return least;
#endif
  }

  // A branch on the lower base: the minimum lies on the chain from position to position through
  // the literal, which a predicted branch cuts. Chosen by a mask instead, and with the window of
  // three kept beside each vector as Yaz0's is, the pass took 1.7 and 2 times as long
  // (SmallestPassYay0/dirt.png.bin).
  static Costs Min(Costs a, Costs b) {
    const bool aLower = a.base <= b.base;
    const Costs low = aLower ? a : b;
    const Costs high = aLower ? b : a;
    return {low.base,
            MinBytes(low.steps, Raise(high.steps, std::min(high.base - low.base, kGroupBytes)))};
  }

  static Costs Plus(Costs a, std::uint32_t cost) {
    return {a.base + cost, a.steps};
  }

  // The costs before a token that leads to `after` and costs `cost`: turned by a lane, and the
  // levels every lane has moved into the base.
  static Costs Before(Costs after, std::uint32_t cost) {
    const std::uint32_t steps = after.steps + kOnes;
    const auto full = std::min<std::uint32_t>(
        static_cast<std::uint32_t>(std::countr_zero(steps ^ (kLanes * kOnes))) / 8, kGroupBytes);
    return {after.base + cost + full,
            static_cast<std::uint32_t>(std::uint64_t{steps} >> (8 * full))};
  }

  // The costs before `count` tokens of `cost` bytes each, from the costs after them. They turn
  // the lanes by count % kLanes and cost a group for each whole kLanes of them, and one more for
  // the lanes that wrap around: a step that passes N wraps to the top, N lower.
  static Costs Before(Costs after, std::uint32_t count, std::uint32_t cost) {
    const std::uint32_t turns = count % kLanes;
    std::uint32_t kept = 0, wrapped = 0, wraps = 0, keeps = 0;
    for (std::uint32_t k = 0; k < kGroupBytes; ++k) {
      const std::uint32_t step = (after.steps >> (8 * k) & 0xFF) + turns;
      if (step >= kLanes) {
        wrapped |= (step - kLanes) << (8 * wraps++);
      } else {
        kept |= step << (8 * keeps++);
      }
    }
    return {after.base + count * cost + kGroupBytes * (count / kLanes) + wraps,
            kept | static_cast<std::uint32_t>(std::uint64_t{wrapped} << (8 * keeps))};
  }

  static std::uint32_t At(Costs costs, std::uint32_t free) {
    std::uint32_t cost = costs.base;
    for (std::uint32_t k = 0; k < kGroupBytes; ++k) cost += free < (costs.steps >> (8 * k) & 0xFF);
    return cost;
  }
};

bool SameLongest(Longest a, Longest b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The lowest position of the run of positions up to `pos` whose longest matches are `pos`'s; in
// a long copy that run is the copy, of up to the input's size (mips_gist_wiseguy_yaz0.bin).
std::uint32_t RunFrom(const Longest* longests, std::uint32_t pos) {
  const Longest longest = longests[pos];
  const auto word = [&](std::uint32_t at) {
    return std::bit_cast<std::uint32_t>(longests[at]) ^ std::bit_cast<std::uint32_t>(longest);
  };
  std::uint32_t low = pos;
  while (low >= 4 && (word(low - 1) | word(low - 2) | word(low - 3) | word(low - 4)) == 0) low -= 4;
  while (low > 0 && SameLongest(longests[low - 1], longest)) --low;
  return low;
}

// The lowest of the positions up to `pos` that no match starts at and no reference ends at.
std::uint32_t LiteralsFrom(const Longest* longests, std::uint32_t pos) {
  while (pos > 0 && longests[pos - 1].length == 0 && longests[pos - 1].distance != kMayEnd) --pos;
  return pos;
}

// The pass, from the end back, for either path: literals no reference ends among are taken in one
// step from kLiteralsAtOnce on, a long copy's deep part in one jump, the rest a position at a time;
// a look at the stop request before each kStopPiece positions. `Path` gives End (the costs at the
// end), Literals, Jump and Step, each of which returns the costs at the lowest position it
// computed, which the next reads as the costs a literal leads to; Literal is Step where no match
// starts. The branches are on what pixel data seldom has: no match, or the longest the format
// takes.
template <typename Path>
void RunBack(Path& path, const Longest* longests, std::uint32_t size, std::uint32_t maxMatch,
             const StopRequest* stop) {
  // Fewer literals cost less one at a time (EncodeSmallestYay0/x86-64_rabbitizer.bin, dirt.png).
  constexpr std::uint32_t kLiteralsAtOnce = 8;
  // A position of a stretch is deep from this many positions below its top on (q + 3M + 1 <= e).
  const std::uint32_t deepFrom = 2 * maxMatch + 2;
  auto next = path.End();
  std::uint32_t copies = 0;  // positions from here up with the longest match at `distance`
  std::uint16_t distance = 0;
  for (std::uint32_t pos = size; pos > 0;) {
    StopIfAsked(stop);
    for (const std::uint32_t bottom = pos - std::min(pos, kStopPiece); pos > bottom;) {
      const Longest longest = longests[--pos];
      if (longest.length == 0) [[unlikely]] {
        copies = 0;
        const std::uint32_t from = longest.distance != kMayEnd ? LiteralsFrom(longests, pos) : pos;
        if (pos + 1 - from >= kLiteralsAtOnce) {
          next = path.Literals(from, pos + 1 - from, next);
          pos = from;
        } else {
          next = path.Literal(pos, next);
        }
        continue;
      } else if (longest.length == maxMatch) [[unlikely]] {
        copies = longest.distance == distance ? copies + 1 : 1;
        distance = longest.distance;
        if (copies == deepFrom) {
          const std::uint32_t low = RunFrom(longests, pos);
          next = path.Jump(low, pos);
          pos = low;
          copies = 0;
          continue;
        }
      } else {
        copies = 0;
      }
      next = path.Step(pos, longest, next);
    }
  }
}

// The path over cost vectors, for the formats whose flags are 32-bit words.
class ShortestPath {
 public:
  using V = Vectors;
  static constexpr std::uint32_t kLanes = V::kLanes, kGroupBytes = V::kGroupBytes;

  ShortestPath(const LzCosts& costs, SmallestParseMemory& memory, std::uint32_t size)
      : costs_(costs), memory_(memory), size_(size), vectors_(memory.costs.data()) {}

  Costs End() { return vectors_[size_] = {0, 0}; }
  Costs Literals(std::uint32_t from, std::uint32_t count, Costs after) {
    return vectors_[from] = V::Before(after, count, 1);
  }
  Costs Literal(std::uint32_t pos, Costs after) {
    return vectors_[pos] = V::Before(V::Plus(after, 1), 0);
  }
  Costs Jump(std::uint32_t low, std::uint32_t top);
  Costs Step(std::uint32_t pos, Longest longest, Costs after);
  void Walk(LzParse& parse) const;

 private:
  // The least of the costs at the ends from `low` to `high`, of which only the top three count.
  // Inside a match a form's top stays where it is from position to position, and its three costs
  // are fixed once computed, so the last top's least is kept (Top).
  struct Top {
    std::uint32_t high = 0;  // no window's
    Costs least{0, 0};
  };
  Costs Least(Top& top, std::uint32_t low, std::uint32_t high) const {
    if (low >= high) return vectors_[high];
    if (high == top.high) return top.least;
    // Minima take an end twice at no harm, which spares a window of fewer a branch.
    const Costs least = V::Min(V::Min(vectors_[high], vectors_[std::max(low, high - 1)]),
                               vectors_[std::max(low, high - 2)]);
    if (high >= low + 2) top = {high, least};
    return least;
  }

  std::uint32_t ReferenceCost(std::uint32_t length) const {
    return length >= costs_.longFormFrom ? 3 : 2;
  }
  // The length of the first of the lengths the pass weighed, longest first, that `leads` takes,
  // or 0: the top three of each form.
  template <typename Leads>
  std::uint32_t Chosen(std::uint32_t longest, Leads leads) const {
    const std::uint32_t shortest = std::min(longest, costs_.longFormFrom - 1);
    for (std::uint32_t length = longest; length + 3 > longest && length > shortest; --length) {
      if (leads(length)) return length;
    }
    for (std::uint32_t length = shortest; length + 3 > shortest && length >= lz::kMinMatch;
         --length) {
      if (leads(length)) return length;
    }
    return 0;
  }

  const LzCosts& costs_;
  SmallestParseMemory& memory_;
  std::uint32_t size_;
  Costs* vectors_;
  Top shortTop_, longTop_;
};

// Fills the costs of a stretch's deep part that anything reads, from `top`, its highest position,
// down to `low`, its lowest; the walk crosses it by longest references.
Costs ShortestPath::Jump(std::uint32_t low, std::uint32_t top) {
  const std::uint32_t longest = costs_.maxMatch;
  Costs* const costs = vectors_;
  const std::uint32_t cost = ReferenceCost(longest);
  const std::uint32_t stepped = top - std::min(top - low, longest - 1);
  for (std::uint32_t q = top + 1; q-- > stepped;) costs[q] = V::Before(costs[q + longest], cost);
  for (std::uint32_t q = std::min(stepped, low + longest); q-- > low;) {
    const std::uint32_t count = (stepped - q + longest - 1) / longest;
    costs[q] = V::Before(costs[q + count * longest], count, cost);
  }
  memory_.stretches.push_back({low, top + 1});
  return costs[low];
}

Costs ShortestPath::Step(std::uint32_t pos, Longest longest, Costs after) {
  // The references first, and then the literal, the one that waits for the position before.
  const std::uint32_t shortest = std::min(costs_.maxMatch, costs_.longFormFrom - 1);
  const std::uint32_t shortHigh = pos + std::min<std::uint32_t>(longest.length, shortest);
  Costs referenced = V::Plus(
      Least(shortTop_, std::max(pos + lz::kMinMatch, pos + longest.length - 2), shortHigh), 2);
  if (longest.length >= costs_.longFormFrom) {
    referenced = V::Min(
        referenced, V::Plus(Least(longTop_, pos + costs_.longFormFrom, pos + longest.length), 3));
  }
  return vectors_[pos] = V::Before(V::Min(V::Plus(after, 1), referenced), 0);
}

void ShortestPath::Walk(LzParse& parse) const {
  parse.tokens.clear();
  std::uint32_t literals = 0;
  std::uint32_t free = 0;
  const Costs* const costs = vectors_;
  auto after = [&](std::uint32_t end, std::uint32_t free) {
    return free == 0 ? kGroupBytes + V::At(costs[end], kLanes - 1) : V::At(costs[end], free - 1);
  };
  std::size_t stretch = memory_.stretches.size();
  for (std::uint32_t pos = 0; pos < size_;) {
    const Longest longest = memory_.longest[pos];
    if (longest.length == 0) {  // the one token there is
      ++literals;
      ++pos;
      free = free == 0 ? kLanes - 1 : free - 1;
      continue;
    }
    while (stretch > 0 && memory_.stretches[stretch - 1].end <= pos) --stretch;
    std::uint32_t length = longest.length;
    if (stretch == 0 || memory_.stretches[stretch - 1].begin > pos) {
      const std::uint32_t cost = V::At(costs[pos], free);
      auto leads = [&](std::uint32_t length) {
        return ReferenceCost(length) + after(pos + length, free) == cost;
      };
      length = Chosen(longest.length, leads);
      if (length == 0) {
        assert(1 + after(pos + 1, free) == cost);
        ++literals;
        ++pos;
        free = free == 0 ? kLanes - 1 : free - 1;
        continue;
      }
    }
    parse.tokens.push_back({literals, static_cast<std::uint16_t>(length), longest.distance});
    literals = 0;
    pos += length;
    free = free == 0 ? kLanes - 1 : free - 1;
  }
  parse.trailingLiterals = literals;
}

// The path in bits, 8D + K, for a format whose flags are bytes of 8 (Yaz0): one cost a position,
// with the length of its cheapest first token in its low bits, which the walk follows. The costs
// are kept in a ring that reaches past the longest match, and beside each the least of it and the
// two below: a form weighs the top three of its ends, or fewer where it has fewer.
class BitPath {
 public:
  // The costs a step reads of the positions above it: at the next, and the least of the next two.
  struct After {
    std::uint64_t cost, pair;
  };

  BitPath([[maybe_unused]] const LzCosts& costs, SmallestParseMemory& memory, std::uint32_t size)
      : memory_(memory), size_(size), chosen_(memory.chosen.data()) {
    assert(costs.groupTokens == 8 && costs.groupBytes == 1 && costs.maxMatch == kMaxMatch &&
           costs.longFormFrom == kLongFormFrom);
    static_assert(kMaxMatch < kRing && kLongFormFrom > lz::kMinMatch + 2);
  }

  After End() {
    ends_[Slot(size_)] = 0;
    return {0, 0};
  }
  After Literal(std::uint32_t pos, After after) {
    chosen_[pos] = 0;
    return Weighed(pos, after.cost + kLiteral, after);
  }
  After Literals(std::uint32_t from, std::uint32_t count, After after) {
    std::fill_n(chosen_ + from, count, 0);
    const std::uint64_t cost = ends_[Slot(from)] = after.cost + std::uint64_t{count} * kLiteral;
    return {cost, cost};  // the pair above is none a reference ends at
  }
  After Jump(std::uint32_t low, std::uint32_t top);
  After Step(std::uint32_t pos, Longest longest, After after);
  void Walk(LzParse& parse) const;

 private:
  static constexpr std::uint32_t kRing = 512;
  static constexpr std::uint64_t kLength = kRing - 1;  // the low bits, a length below kRing
  // A token's bits above its length: a flag bit and the data bytes.
  static constexpr std::uint32_t kLiteral = 9 * kRing, kShort = 17 * kRing, kLong = 25 * kRing;
  // Yaz0's, fixed so that the step's arithmetic is.
  static constexpr std::uint32_t kLongFormFrom = lz::kLongFormFrom,
                                 kMaxMatch = lz::kLongFormMaxMatch;

  // ends_ holds a position's cost at Slot(pos), and at Slot(pos) + 1 the least of the costs at it
  // and the two below, each with 2 less the ends it lies below `pos` in its low bits.
  static std::uint32_t Slot(std::uint32_t pos) { return 2 * (pos & kLength); }
  After Weighed(std::uint32_t pos, std::uint64_t cost, After after) {
    ends_[Slot(pos)] = cost;
    ends_[Slot(pos + 2) + 1] = std::min(after.pair + 1, cost);
    return {cost, std::min(after.cost + 1, cost)};
  }

  // For each length of the longest match from 3 on, the two least costs a step weighs beside the
  // literal: where in ends_ each lies from Slot(pos), and what a reference adds to it, its bits
  // and its length above the end's low bits. One end (3), two (4), three of the short form (5 to
  // 17), or the short form's top three and the long form's (ends 16 and 17 at its price, above the
  // short form's for them: never taken). Read from a table, the step does not branch on the
  // length, which pixel data mispredicts.
  struct Reach {
    std::uint16_t at[2], bits[2];
  };
  static constexpr std::array<Reach, kMaxMatch + 1> kReaches = [] {
    std::array<Reach, kMaxMatch + 1> reaches{};
    reaches[3] = {{2 * 3, 2 * 3}, {kShort + 3, kShort + 3}};
    reaches[4] = {{2 * 4, 2 * 3}, {kShort + 4, kShort + 3}};
    for (std::uint32_t length = 5; length <= kMaxMatch; ++length) {
      const std::uint32_t high = std::min(length, kLongFormFrom - 1);
      const std::uint32_t shortBits = kShort + high - 2;
      reaches[length] = {
          {static_cast<std::uint16_t>(2 * high + 1), static_cast<std::uint16_t>(2 * length + 1)},
          {static_cast<std::uint16_t>(shortBits),
           static_cast<std::uint16_t>(length < kLongFormFrom ? shortBits : kLong + length - 2)}};
    }
    return reaches;
  }();

  SmallestParseMemory& memory_;
  std::uint32_t size_;
  std::uint16_t* chosen_;
  std::uint64_t ends_[2 * kRing];
};

// The costs of a stretch's deep part that anything reads, from `top` down to `low`: at the first
// longest match's worth of positions, those the references from before it reach.
BitPath::After BitPath::Jump(std::uint32_t low, std::uint32_t top) {
  const std::uint32_t longest = kMaxMatch;
  const std::uint32_t last = std::min(top, low + longest - 1);
  auto cost = [&](std::uint32_t pos) -> std::uint64_t& { return ends_[Slot(pos)]; };
  // Read from the ring's positions above `top` before any is written over.
  std::uint64_t deep[kRing];
  for (std::uint32_t q = low; q <= last; ++q) {
    const std::uint32_t count = (top - q) / longest + 1;
    deep[q - low] = cost(q + count * longest) + std::uint64_t{count} * kLong;
  }
  for (std::uint32_t q = low; q <= last; ++q) cost(q) = deep[q - low];
  // The least of three at each end the ring now holds with the two below it.
  for (std::uint32_t q = low + 2; q <= (last < top ? last : top + 2); ++q) {
    ends_[Slot(q) + 1] = std::min({cost(q) + 2, cost(q - 1) + 1, cost(q - 2)});
  }
  std::fill(chosen_ + low, chosen_ + top + 1, static_cast<std::uint16_t>(longest));
  return {cost(low), std::min(cost(low + 1) + 1, cost(low))};
}

BitPath::After BitPath::Step(std::uint32_t pos, Longest longest, After after) {
  const Reach reach = kReaches[longest.length];
  const std::uint32_t slot = 2 * pos;
  const std::uint64_t first = ends_[(slot + reach.at[0]) & (2 * kRing - 1)] + reach.bits[0];
  const std::uint64_t second = ends_[(slot + reach.at[1]) & (2 * kRing - 1)] + reach.bits[1];
  const std::uint64_t best = std::min(after.cost + kLiteral, std::min(first, second));
  chosen_[pos] = static_cast<std::uint16_t>(best & kLength);
  return Weighed(pos, best & ~kLength, after);
}

void BitPath::Walk(LzParse& parse) const {
  parse.tokens.clear();
  std::uint32_t literals = 0;
  for (std::uint32_t pos = 0; pos < size_;) {
    const std::uint32_t length = chosen_[pos];
    if (length == 0) {
      ++literals;
      ++pos;
      continue;
    }
    parse.tokens.push_back(
        {literals, static_cast<std::uint16_t>(length), memory_.longest[pos].distance});
    literals = 0;
    pos += length;
  }
  parse.trailingLiterals = literals;
}

template <typename Path>
void ShortestParse(Path path, std::uint32_t size, std::uint32_t maxMatch, EncoderContext& context) {
  context.smallest.stretches.clear();
  RunBack(path, context.smallest.longest.data(), size, maxMatch, context.stop);
  path.Walk(context.parse);
}

}  // namespace

const LzParse& ParseLzSmallest(std::span<const std::uint8_t> input, const LzCosts& costs,
                               EncoderContext& context) {
  FindEveryLongest(input, costs.maxMatch, context);
  return ParseLzSmallestFound(static_cast<std::uint32_t>(input.size()), costs, context);
}

const LzParse& ParseLzSmallestFound(std::uint32_t size, const LzCosts& costs,
                                    EncoderContext& context) {
  SmallestParseMemory& memory = context.smallest;
  // Flags in words of 32 take the vectors; Yaz0's bytes of 8, its bits.
  if (costs.groupTokens == Vectors::kLanes && costs.groupBytes == Vectors::kGroupBytes) {
    memory.costs.resize(std::size_t{size} + 1);
    ShortestParse(ShortestPath(costs, memory, size), size, costs.maxMatch, context);
  } else {
    memory.chosen.resize(size);
    ShortestParse(BitPath(costs, memory, size), size, costs.maxMatch, context);
  }
  return context.parse;
}

}  // namespace pimbrook
