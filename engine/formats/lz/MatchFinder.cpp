#include "formats/lz/MatchFinder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pimbrook {
namespace {

constexpr std::uint32_t kEnd = 0xFFFFFFFF;

std::uint32_t Load32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

std::uint64_t Load64(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Bytes equal at the start of two words that differ, in memory order.
std::uint32_t EqualLeadingBytes(std::uint64_t difference) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::uint32_t>(std::countr_zero(difference)) / 8;
  } else {
    return static_cast<std::uint32_t>(std::countl_zero(difference)) / 8;
  }
}

// Bytes equal at the end of two words that differ, in memory order.
std::uint32_t EqualTrailingBytes(std::uint64_t difference) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::uint32_t>(std::countl_zero(difference)) / 8;
  } else {
    return static_cast<std::uint32_t>(std::countr_zero(difference)) / 8;
  }
}

// Equal leading bytes of a candidate and a fixed position, up to kSize, without a branch: most
// candidates part from the position within a few bytes, at places that no predictor learns.
class Prefix {
 public:
  static constexpr std::uint32_t kSize = 16;

  explicit Prefix(const std::uint8_t* at) {
#if defined(__SSE2__)
    bytes_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
#else
    low_ = Load64(at), high_ = Load64(at + 8);
#endif
  }

  std::uint32_t LengthAt(const std::uint8_t* at) const {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto equal = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, bytes_)));
    // Never zero, as only the low 16 bits can be clear; so no test for it either.
    return static_cast<std::uint32_t>(__builtin_ctz(~equal));
#else
    const std::uint32_t first = EqualLeadingBytes(Load64(at) ^ low_);
    const std::uint32_t second = EqualLeadingBytes(Load64(at + 8) ^ high_);
    return first < 8 ? first : 8 + second;
#endif
  }

 private:
#if defined(__SSE2__)
  __m128i bytes_;
#else
  std::uint64_t low_, high_;
#endif
};

// A candidate's length and distance as one number, whose greatest is the best match: the longest,
// and the farthest among equals. Taking the greatest needs no branch, and no order of the walk.
constexpr std::uint32_t kDistanceBits = 13;
static_assert(MatchFinder::kWindow < 1u << kDistanceBits);

std::uint32_t Rank(std::uint32_t length, std::uint32_t distance) {
  return length << kDistanceBits | distance;
}

Match RankedMatch(std::uint32_t rank, std::uint32_t minLength) {
  const std::uint32_t length = rank >> kDistanceBits;
  if (length < minLength) return {};
  return {length, rank & ((1u << kDistanceBits) - 1)};
}

}  // namespace

// Ring entries are always written before they are read, so only the heads need clearing.
MatchFinder::MatchFinder(std::span<const std::uint8_t> input, Tables& tables,
                         std::uint32_t maxMatch)
    : in_(input.data()), size_(static_cast<std::uint32_t>(input.size())), maxMatch_(maxMatch) {
  // About two slots a position, up to the most.
  const auto bits = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::bit_width(input.size())) + 1, kMinHashBits, kMaxHashBits);
  hashShift_ = 32 - bits;
  tables.head.assign(std::size_t{1} << bits, kEnd);
  tables.prev.resize(kRing);
  // Memos of an earlier finder tell by their use that they are not this one's; only when the
  // count wraps could one pass for this finder's.
  if (++tables.uses == 0) tables.runs.clear();
  tables.runs.resize(kRing, RunMemo{0, 0, 0, 0});
  runs_ = tables.runs.data();
  use_ = tables.uses;
  head_ = tables.head.data();
  prev_ = tables.prev.data();
}

// Only positions with a full 3-byte key go into the chains.
void MatchFinder::InsertBefore(std::uint32_t pos) {
  // Locals, because the tables' stores could otherwise alias the members.
  const std::uint32_t size = size_;
  const std::uint32_t end = std::min(pos, size >= kMinMatch ? size - kMinMatch + 1 : 0);
  std::uint32_t x = inserted_;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint8_t* const in = in_;
    std::uint32_t* const head = head_;
    std::uint32_t* const prev = prev_;
    const std::uint32_t shift = hashShift_;
    // One bound for the loop: positions with four bytes to load.
    const std::uint32_t wordEnd = std::min(end, size >= 4 ? size - 3 : 0);
    for (; x < wordEnd; ++x) {
      std::uint32_t key;
      std::memcpy(&key, in + x, 4);
      std::uint32_t& slot = head[((key & 0xFFFFFF) * 0x9E3779B1u) >> shift];
      prev[x % kRing] = slot;
      slot = x;
    }
  }
  for (; x < end; ++x) Enter(x, head_[Hash(x)]);
  inserted_ = std::max(inserted_, end);
}

inline std::uint32_t MatchFinder::CommonLength(std::uint32_t a, std::uint32_t b,
                                               std::uint32_t limit) const {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  // Long matches are common in image data, and each one is compared in full.
  for (; i + 16 <= limit; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_ + a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_ + b + i));
    const auto differing =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
    if (differing != 0) return i + static_cast<std::uint32_t>(std::countr_zero(differing));
  }
#endif
  for (; i + 8 <= limit; i += 8) {
    const std::uint64_t difference = Load64(in_ + a + i) ^ Load64(in_ + b + i);
    if (difference != 0) return i + EqualLeadingBytes(difference);
  }
  while (i < limit && in_[a + i] == in_[b + i]) ++i;
  return i;
}

inline std::uint32_t MatchFinder::Next(std::uint32_t cand) const {
  return prev_[cand % kRing];
}

Match MatchFinder::Find(std::uint32_t pos, std::uint32_t minLength) {
  if (inserted_ < pos) InsertBefore(pos);
  const std::uint32_t limit = std::min(maxMatch_, size_ - pos);
  if (minLength > limit) return {};
  std::uint32_t& slot = head_[Hash(pos)];
  const std::uint32_t first = slot;
  const Match found = InWindow(first, Low(pos)) ? Search(pos, first, minLength, limit) : Match{};
  Enter(pos, slot);
  inserted_ = pos + 1;
  return found;
}

// Poorly compressible data spends its time here, so the loop keeps its state in locals and
// reaches the chains only where a position has a candidate at all.
std::uint32_t MatchFinder::FindFrom(std::uint32_t pos, Match& match) {
  if (inserted_ < pos) InsertBefore(pos);
  const std::uint8_t* const in = in_;
  std::uint32_t* const head = head_;
  std::uint32_t* const prev = prev_;
  const std::uint32_t size = size_;
  std::uint32_t at = pos;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= size; ++at) {
      std::uint32_t key;
      std::memcpy(&key, in + at, 4);
      key &= 0xFFFFFF;
      std::uint32_t& slot = head[HashKey(key)];
      const std::uint32_t first = slot;
      const std::uint32_t low = Low(at);
      std::uint32_t cand = first;
      // Kept apart from the walk below, so that the usual case stays short.
      if (!InWindow(cand, low)) [[likely]] {
        prev[at % kRing] = first;
        slot = at;
        continue;
      }
      // Other keys that share the hash are passed over here, which spares random data most calls.
      while (InWindow(cand, low) && ((Load32(in + cand) ^ key) & 0xFFFFFF) != 0) {
        cand = prev[cand % kRing];
      }
      if (!InWindow(cand, low)) {
        prev[at % kRing] = first;
        slot = at;
        continue;
      }
      match = Search(at, cand, kMinMatch, std::min(maxMatch_, size - at));
      prev[at % kRing] = first;
      slot = at;
      if (match.length != 0) {
        inserted_ = at + 1;
        return at;
      }
    }
    inserted_ = std::max(inserted_, at);
  }
  for (; at < size; ++at) {
    match = Find(at, kMinMatch);
    if (match.length != 0) return at;
  }
  return size;
}

// The length of the match from `from` against `to`. One that provably falls short of `atLeast`
// may be reported shorter than it is, which spares the full comparison.
inline std::uint32_t MatchFinder::LengthIfAtLeast(std::uint32_t from, std::uint32_t to,
                                                  std::uint32_t atLeast,
                                                  std::uint32_t limit) const {
  if (limit < 8) return CommonLength(from, to, limit);
  const std::uint64_t difference = Load64(in_ + from) ^ Load64(in_ + to);
  if (difference != 0) return EqualLeadingBytes(difference);
  if (atLeast > 8 && in_[from + atLeast - 1] != in_[to + atLeast - 1]) return 8;
  return 8 + CommonLength(from + 8, to + 8, limit - 8);
}

// Whether the chain at `pos` is better searched a run at a time, which the shared walk cannot do,
// than in the one walk for two searches: only where the runs are long does it pay for the second.
inline bool MatchFinder::LongRunAt(std::uint32_t pos) const {
  const std::uint32_t period = ShortPeriod(pos);
  if (period <= 1) return period == 1;
  return pos + period + kPairRunCheck <= size_ &&
         CommonLength(pos + period, pos, kPairRunCheck) == kPairRunCheck;
}

MatchPair MatchFinder::FindPair(std::uint32_t ahead, std::uint32_t aheadMin, std::uint32_t pos) {
  if (pos + kMinMatch > size_ || aheadMin > maxMatch_ || LongRunAt(pos)) {
    const Match found = Find(ahead, aheadMin);
    return {found, pos < size_ ? Find(pos, kMinMatch) : Match{}};
  }
  InsertBefore(pos);
  std::uint32_t& slot = head_[Hash(pos)];
  const std::uint32_t first = slot;
  const MatchPair found =
      InWindow(first, Low(pos)) ? SearchPair(ahead, aheadMin, pos, first) : MatchPair{};
  Enter(pos, slot);
  inserted_ = pos + 1;
  return found;
}

MatchPair MatchFinder::SearchPair(std::uint32_t ahead, std::uint32_t aheadMin, std::uint32_t pos,
                                  std::uint32_t first) const {
  const std::uint32_t shift = pos - ahead;
  const std::uint32_t low = Low(pos);
  const std::uint32_t aheadLimit = std::min(maxMatch_, size_ - ahead);
  const std::uint32_t limit = std::min(maxMatch_, size_ - pos);
  std::uint32_t here = 0, there = 0;  // ranks
  if (limit < Prefix::kSize) {
    for (std::uint32_t cand = first; InWindow(cand, low); cand = Next(cand)) {
      here = std::max(here, Rank(CommonLength(cand, pos, limit), pos - cand));
      if (cand < shift) continue;
      there = std::max(there, Rank(CommonLength(cand - shift, ahead, aheadLimit), pos - cand));
    }
    return {RankedMatch(there, aheadMin), RankedMatch(here, kMinMatch)};
  }
  // The common case, kept in registers. Both matches share the distance of their candidate.
  const std::uint8_t* const in = in_;
  const std::uint32_t* const prev = prev_;
  const Prefix herePrefix(in + pos), aheadPrefix(in + ahead);
  std::uint32_t longHere[kWindow], longThere[kWindow];
  std::uint32_t longHeres = 0, longTheres = 0;
  // Only candidates near the input's start have no counterpart at `ahead`; they come last.
  const std::uint32_t shiftLow = std::max(low, shift);
  std::uint32_t cand = first;
  for (; InWindow(cand, shiftLow); cand = prev[cand % kRing]) {
    const std::uint32_t hereLength = herePrefix.LengthAt(in + cand);
    here = std::max(here, Rank(hereLength, pos - cand));
    longHere[longHeres] = cand;
    longHeres += hereLength == Prefix::kSize;
    const std::uint32_t thereLength = aheadPrefix.LengthAt(in + cand - shift);
    there = std::max(there, Rank(thereLength, pos - cand));
    longThere[longTheres] = cand - shift;
    longTheres += thereLength == Prefix::kSize;
  }
  for (; InWindow(cand, low); cand = prev[cand % kRing]) {
    const std::uint32_t hereLength = herePrefix.LengthAt(in + cand);
    here = std::max(here, Rank(hereLength, pos - cand));
    longHere[longHeres] = cand;
    longHeres += hereLength == Prefix::kSize;
  }
  return {longTheres != 0 ? LongestOf(longThere, longTheres, ahead, aheadMin, aheadLimit)
                          : RankedMatch(there, aheadMin),
          longHeres != 0 ? LongestOf(longHere, longHeres, pos, kMinMatch, limit)
                         : RankedMatch(here, kMinMatch)};
}

// The longest of `candidates`, nearest first, that is at least `minLength` long, where each is
// known to match `pos` for Prefix::kSize bytes. They are compared farthest first, so that the
// first to reach the limit is the answer: repeated data has many that do.
Match MatchFinder::LongestOf(const std::uint32_t* candidates, std::uint32_t count,
                             std::uint32_t pos, std::uint32_t minLength,
                             std::uint32_t limit) const {
  std::uint32_t length = std::max(minLength, Prefix::kSize) - 1;  // to be exceeded
  std::uint32_t from = kEnd;
  for (std::uint32_t i = count; i-- > 0 && length < limit;) {
    const std::uint32_t cand = candidates[i];
    // One that differs in the bytes up to `length` is no longer.
    if (Load64(in_ + cand + length - 7) != Load64(in_ + pos + length - 7)) continue;
    const std::uint32_t found =
        Prefix::kSize +
        CommonLength(cand + Prefix::kSize, pos + Prefix::kSize, limit - Prefix::kSize);
    if (found > length) length = found, from = cand;
  }
  if (from == kEnd) return {};
  return {length, pos - from};
}

// The first position at or above `low` from which the bytes up to `x` repeat with `period`.
inline std::uint32_t MatchFinder::RunStart(std::uint32_t x, std::uint32_t low,
                                           std::uint32_t period) const {
  const KnownRun known = knownRun_;
  const bool usable = known.period == period && (!known.clipped || low >= known.low);
  // From where the walk meets the known run, the rest of the way is known.
  auto meetsKnown = [&](std::uint32_t at) {
    return usable && at >= known.begin && at <= known.end;
  };
  auto found = [&, top = x](std::uint32_t start) {
    knownRun_ = {start, top, period, low, start == low};
    return start;
  };
  for (; x - low >= 8; x -= 8) {
    if (meetsKnown(x)) return found(std::max(low, known.begin));
    const std::uint64_t difference = Load64(in_ + x - 8) ^ Load64(in_ + x - 8 + period);
    if (difference != 0) return found(x - EqualTrailingBytes(difference));
  }
  for (; x > low && in_[x - 1] == in_[x - 1 + period]; --x) {
    if (meetsKnown(x)) return found(std::max(low, known.begin));
  }
  return found(x);
}

// RunStart for a run whose top was met before: searches a few bytes apart meet the same runs in
// their windows, and long ones would be walked back again each time. Windows only move up, so a
// start found under an earlier, lower bound holds, raised to the bound.
inline std::uint32_t MatchFinder::RememberedRunStart(std::uint32_t x, std::uint32_t low,
                                                     std::uint32_t period) const {
  RunMemo& memo = runs_[x % kRing];
  if (memo.top == x && memo.period == period && memo.use == use_) {
    return std::max(low, memo.start);
  }
  const std::uint32_t start = RunStart(x, low, period);
  memo = {x, period, start, use_};
  return start;
}

// The first position from `x` on, below `bound`, that breaks the repetition with `period`, or
// `bound`.
inline std::uint32_t MatchFinder::RunEnd(std::uint32_t x, std::uint32_t bound,
                                         std::uint32_t period) const {
  return x >= bound ? x : x + CommonLength(x, x - period, bound - x);
}

// The best of the candidates from `farthest` to `nearest`, a period apart, in one run. A run that
// goes on past nearest + runAtPos gives every one of them runAtPos, so it is followed no further;
// one that reaches `pos` in phase goes on as the run at `pos` does.
template <std::uint32_t kPeriod>
inline Match MatchFinder::BestInRun(std::uint32_t pos, std::uint32_t farthest,
                                    std::uint32_t nearest, std::uint32_t limit,
                                    std::uint32_t runAtPos) const {
  const std::uint32_t from = nearest + std::max(kMinMatch, kPeriod);
  const std::uint32_t bound = nearest + runAtPos + 1;
  std::uint32_t end = RunEnd(from, std::min(pos, bound), kPeriod);
  if (end >= pos) {
    if ((pos - nearest) % kPeriod == 0) return {runAtPos, pos - farthest};
    end = RunEnd(end, bound, kPeriod);
  }
  const std::uint32_t longest = end - farthest;
  if (longest < runAtPos) return {longest, pos - farthest};
  const std::uint32_t exact = end - runAtPos;
  if (exact <= nearest && (exact - farthest) % kPeriod == 0) {
    const std::uint32_t more = CommonLength(end, pos + runAtPos, limit - runAtPos);
    if (more > 0) return {runAtPos + more, pos - exact};
  }
  return {runAtPos, pos - farthest};
}

// Within one run of a repeating pattern the match length depends only on how far an in-phase
// candidate lies from the run's end, so each earlier run reduces to at most two candidates: the
// one whose tail lines up with the end of the run at `pos`, and the farthest one.
template <std::uint32_t kPeriod>
Match MatchFinder::SearchInRun(std::uint32_t pos, std::uint32_t first, std::uint32_t minLength,
                               std::uint32_t limit) const {
  const std::uint32_t low = Low(pos);
  if (const Match inRun = InRunPastWindow(pos, low, limit); inRun.length != 0) return inRun;
  const std::uint32_t runAtPos =
      limit <= kPeriod ? limit : kPeriod + CommonLength(pos + kPeriod, pos, limit - kPeriod);
  if (runAtPos < limit) {
    const Match past = SearchPastRun(pos, runAtPos, limit);
    if (past.length > runAtPos) return past.length >= minLength ? past : Match{};
  }
  // A candidate equal to the key, or to the whole pattern where that is longer, lies in a run.
  constexpr std::uint32_t kShown = std::max(kMinMatch, kPeriod);
  std::uint32_t pattern = 0;
  std::memcpy(&pattern, in_ + pos, kShown);
  constexpr std::uint32_t kMask = kShown == 4                                  ? 0xFFFFFFFFu
                                  : std::endian::native == std::endian::little ? 0x00FFFFFFu
                                                                               : 0xFFFFFF00u;
  std::uint32_t bestLength = minLength;
  std::uint32_t bestFrom = kEnd;
  std::uint32_t cand = first;
  while (InWindow(cand, low)) {
    if ((Load32(in_ + cand) & kMask) != pattern) {
      const std::uint32_t length = LengthIfAtLeast(cand, pos, bestLength, limit);
      if (length >= bestLength) bestLength = length, bestFrom = cand;
      cand = Next(cand);
      continue;
    }
    const std::uint32_t start = RememberedRunStart(cand, low, kPeriod);
    const std::uint32_t farthest = cand - (cand - start) / kPeriod * kPeriod;
    const Match found = BestInRun<kPeriod>(pos, farthest, cand, limit, runAtPos);
    if (found.length >= bestLength) bestLength = found.length, bestFrom = pos - found.distance;
    cand = farthest == low ? kEnd : Next(farthest);
  }
  if (bestFrom == kEnd) return {};
  return {bestLength, pos - bestFrom};
}

// The best match at `pos` longer than `run`, the bytes that repeat there, or none. Such a match
// goes on past the run with the byte that ends it, so the key of the run's last two bytes and that
// byte finds all of them, and that key is far rarer than the pattern's, of which the window may
// hold many runs. Nearer than the key's own distance, only the run at `pos` itself lies, which
// matches no further than `run`.
Match MatchFinder::SearchPastRun(std::uint32_t pos, std::uint32_t run, std::uint32_t limit) const {
  const std::uint32_t shift = run - 2;
  const std::uint32_t low = Low(pos) + shift;
  std::uint32_t best = 0;  // a rank
  for (std::uint32_t cand = head_[Hash(pos + shift)]; InWindow(cand, low); cand = Next(cand)) {
    const std::uint32_t from = cand - shift;
    best = std::max(best, Rank(CommonLength(from, pos, limit), pos - from));
  }
  return RankedMatch(best, run + 1);
}

// The shortest period with which the bytes at `pos` repeat for long enough that the chain of its
// key may hold whole runs of them, or 0. A period is taken only if no shorter one would repeat as
// far, so its pattern never equals a rotation of itself.
inline std::uint32_t MatchFinder::ShortPeriod(std::uint32_t pos) const {
  if (pos + kMaxPeriod + kRunCheck <= size_) {
    const std::uint64_t head = Load64(in_ + pos);
    for (std::uint32_t period = 1; period <= kMaxPeriod; ++period) {
      if (Load64(in_ + pos + period) != head) continue;
      constexpr std::uint32_t kRest = kRunCheck - 8;
      if (CommonLength(pos + period + 8, pos + 8, kRest) == kRest) return period;
      break;
    }
  }
  // A short run of one byte still is: fill runs long, and short runs of the same byte follow it.
  return pos + kMinMatch <= size_ && in_[pos] == in_[pos + 1] && in_[pos] == in_[pos + 2] ? 1 : 0;
}

// Inside a run that started below the window and goes on to the limit, every position in phase
// with `pos` matches it in full, and no other can: the run's pattern is no rotation of itself. So
// the farthest one in phase is the answer. Long runs of one byte are searched every limit bytes,
// and each search would otherwise measure the run again.
Match MatchFinder::InRunPastWindow(std::uint32_t pos, std::uint32_t low,
                                   std::uint32_t limit) const {
  KnownRun& run = knownRun_;
  const std::uint32_t period = run.period;
  if (period == 0 || limit < period || run.begin > low || pos - low < period) return {};
  const std::uint32_t top = pos + limit - period;  // the run must hold below this
  if (run.end < top) {
    if (top - run.end > kRunReach ||
        CommonLength(run.end + period, run.end, top - run.end) != top - run.end) {
      return {};
    }
    run.end = top;
  }
  return {limit, pos - (low + (pos - low) % period)};
}

// A match that reaches the limit is the farthest one of those bytes in its window; a later
// position that starts with the same bytes, and whose window still holds it, has it as its answer
// too, since a farther one would have been in the earlier window. Long runs and repeated blocks
// are searched every limit bytes, each time in another phase of their pattern, and each search
// would otherwise walk the whole window.
Match MatchFinder::Search(std::uint32_t pos, std::uint32_t first, std::uint32_t minLength,
                          std::uint32_t limit) const {
  const std::uint32_t low = Low(pos);
  for (const FullMatch& full : fullMatches_) {
    if (limit == full.length && InWindow(full.from, low) && in_[full.pos] == in_[pos] &&
        CommonLength(pos, full.pos, limit) == limit) {
      return {limit, pos - full.from};
    }
  }
  const Match found = SearchChain(pos, first, minLength, limit);
  if (found.length == limit) {
    fullMatches_[nextFull_++ % fullMatches_.size()] = {pos, pos - found.distance, limit};
  }
  return found;
}

// Walks the chain from the nearest candidate outward; a farther candidate wins a tie.
Match MatchFinder::SearchChain(std::uint32_t pos, std::uint32_t first, std::uint32_t minLength,
                               std::uint32_t limit) const {
  switch (ShortPeriod(pos)) {
    case 1:
      return SearchInRun<1>(pos, first, minLength, limit);
    case 2:
      return SearchInRun<2>(pos, first, minLength, limit);
    case 3:
      return SearchInRun<3>(pos, first, minLength, limit);
    case 4:
      return SearchInRun<4>(pos, first, minLength, limit);
    default:
      break;
  }
  const std::uint32_t low = Low(pos);
  std::uint32_t best = 0;  // a rank
  if (limit < Prefix::kSize) {
    for (std::uint32_t cand = first; InWindow(cand, low); cand = Next(cand)) {
      best = std::max(best, Rank(CommonLength(cand, pos, limit), pos - cand));
    }
    return RankedMatch(best, minLength);
  }
  const std::uint8_t* const in = in_;
  const std::uint32_t* const prev = prev_;
  const Prefix prefix(in + pos);
  std::uint32_t longer[kWindow];
  std::uint32_t longers = 0;
  for (std::uint32_t cand = first; InWindow(cand, low); cand = prev[cand % kRing]) {
    const std::uint32_t length = prefix.LengthAt(in + cand);
    best = std::max(best, Rank(length, pos - cand));
    longer[longers] = cand;
    longers += length == Prefix::kSize;
  }
  return longers != 0 ? LongestOf(longer, longers, pos, minLength, limit)
                      : RankedMatch(best, minLength);
}

}  // namespace pimbrook
