// How the finder searches. The plain search compares every start in the window, the farthest
// first, and takes a nearer one only when it is strictly longer. Every position with a full key
// (kMinMatch bytes) is entered in the chain of its key's hash, so a chain walked from its head to
// the window's start holds every start that could match. The searches below are tried in this
// order; each gives the plain search's answer for the fact named, and each has a switch
// (Shortcuts) with which the test checks that answer against the plain search.
//
//  1. Scan (FindFrom, `scan`). A position whose chain holds no entry in the window with its key
//     has no match at all, so the scan passes over it with one hash lookup.
//  2. Pair walk (FindPair, `pairWalk`). The lookahead asks for a match at `ahead` of at least
//     aheadMin bytes and for the match at pos = ahead + aheadMin - 3. A match at `ahead` that long
//     holds the key of `pos` at the same offset, so its candidates are those of `pos`, shifted,
//     and one walk of `pos`'s chain serves both.
//  3. Full matches (Search, `fullMatches`). A match that reached the limit is the farthest of
//     those bytes in its window. A later position that starts with the same bytes, and whose
//     window still holds that match, has it as its answer too: a farther one would have been in
//     the earlier window.
//  4. Run searches (RunSearch.cpp, `runs`), for a position whose bytes repeat with a period of up
//     to kMaxPeriod for kRunCheck bytes. Such a pattern is no rotation of itself, so only
//     candidates in phase with it can match it for longer than a period.
//     a. Inside a run begun below the window (`runPastWindow`): every position in phase matches
//        in full up to the limit, so the farthest one in phase is the answer.
//     b. Past the run (`pastRun`): a match longer than the run at `pos` goes on with the byte that
//        ends the run, so the chain of the key of the run's last two bytes and that byte holds all
//        of them.
//     c. A run at a time: within one earlier run the length of an in-phase candidate depends only
//        on how far it lies from the run's end, so each run reduces to two candidates, the one
//        whose tail lines up with the end of the run at `pos` and the farthest. A run's start is
//        found by walking back from where the chain met it; the walk stops where it meets the run
//        found last (`knownRun`), whose bytes are known to repeat, and a start found before for
//        the same top holds, raised to the window's start (`runStarts`), as windows only move up.
//     d. Short runs (`shortRuns`), where matches stop short of kRunCheck: a position whose pattern
//        repeats for fewer bytes, or not at all, is searched as in a to c where the first entries
//        of its chain lie a period apart (ChainPeriod). No shorter period brings the pattern's
//        first byte back, so the pattern is still no rotation of itself, and b and c take the run
//        at `pos` for what it is, from one period on.
//  5. Chain walk (SearchChain, `prefix`). Each candidate is ranked by its first 16 bytes and its
//     distance in one number, whose greatest is the longest and, among equals, the farthest: the
//     plain search's order. Only those that match all 16 are measured further, farthest first,
//     and the first to reach the limit is the answer, as no nearer one can beat it.
//
// The memo of 3 and 4 (MatchMemo) holds facts about the input only, so that a search's answer
// never depends on which calls came before it, only its cost does.
#include "formats/lz/MatchFinder.h"

#include "formats/lz/MatchCompare.h"

namespace pimbrook {

using namespace lz_detail;

namespace {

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

// Equal trailing bytes of those before a candidate and those before a fixed position, up to kSize,
// without a branch, as Prefix.
class Suffix {
 public:
  static constexpr std::uint32_t kSize = 16;

  explicit Suffix(const std::uint8_t* end) {
#if defined(__SSE2__)
    bytes_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - kSize));
#else
    low_ = Load64(end - 16), high_ = Load64(end - 8);
#endif
  }

  std::uint32_t LengthBefore(const std::uint8_t* end) const {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - kSize));
    const auto equal = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, bytes_)));
    return static_cast<std::uint32_t>(std::countl_one(equal));
#else
    const std::uint32_t last = EqualTrailingBytes(Load64(end - 8) ^ high_);
    const std::uint32_t first = EqualTrailingBytes(Load64(end - 16) ^ low_);
    return last < 8 ? last : 8 + first;
#endif
  }

 private:
#if defined(__SSE2__)
  __m128i bytes_;
#else
  std::uint64_t low_, high_;
#endif
};

// What one walk learns of the candidates it ranks against one position: the best rank of their
// first Prefix::kSize bytes and distance, and, nearest first, those that match all of them. Its
// fields are the walk's locals, by reference, so that they stay in registers through the walk.
struct PrefixRanks {
  const Prefix& prefix;
  std::uint32_t& best;
  std::uint32_t* longer;
  std::uint32_t& longers;

  void Add(const std::uint8_t* in, std::uint32_t cand, std::uint32_t distance) const {
    const std::uint32_t length = prefix.LengthAt(in + cand);
    best = std::max(best, Rank(length, distance));
    longer[longers] = cand;
    longers += length == Prefix::kSize;
  }
};

// The last occurrence a walk through a key measured past 16 bytes, which covers the others that
// agree no further either way. Whether an occurrence agrees no further than it is told by one
// byte each way where its own 16 agree: the first that one did not match. Where that byte agrees,
// the occurrence is measured, as the bytes before it may still differ.
// EveryLongestYay0/tile.png.bin, whose rows repeat at many distances: 102 million bytes measured
// past the first 16 before, 16 million after. Keeping the last 4 or 8 measured did no better
// (EveryLongestYay0 on tile, dirt, stones and x86-64_rabbitizer): the last covers most of those
// that follow it.
class Measured {
 public:
  void Add(std::uint32_t forth, std::uint32_t back) { forth_ = forth, back_ = back, any_ = true; }

  // Whether the occurrence at `c`, which agrees with `end` for `forth` and `back` bytes up to 16
  // each way, matches no further than the one measured: 16 means 16 or more, unless the bound is
  // 16.
  bool Cover(const std::uint8_t* in, std::uint32_t c, std::uint32_t end, std::uint32_t forth,
             std::uint32_t back, std::uint32_t ahead, std::uint32_t behind) const {
    if (!any_) return false;
    const std::uint32_t f = forth_, b = back_;
    const bool forthCovered = forth < Prefix::kSize
                                  ? f >= forth
                                  : f >= Prefix::kSize && (f == ahead || in[c + f] != in[end + f]);
    // An occurrence agrees for at most `c` bytes before it.
    const bool backCovered =
        back < Suffix::kSize
            ? b >= back
            : b >= Suffix::kSize && (b == behind || b >= c || in[c - b - 1] != in[end - b - 1]);
    return forthCovered && backCovered;
  }

 private:
  std::uint32_t forth_ = 0, back_ = 0;
  bool any_ = false;
};

}  // namespace

// The constructor both public ones share. Ring entries are always written before they are read,
// so only the heads need clearing.
template <bool kSwitchable>
BasicMatchFinder<kSwitchable>::BasicMatchFinder(std::span<const std::uint8_t> input, Tables& tables,
                                                std::uint32_t maxMatch, Shortcuts shortcuts, int)
    : in_(input.data()),
      size_(static_cast<std::uint32_t>(input.size())),
      maxMatch_(maxMatch),
      shortcuts_(shortcuts) {
  // About two slots a position, up to the most.
  const auto bits = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::bit_width(input.size())) + 1, kMinHashBits, kMaxHashBits);
  hashShift_ = 32 - bits;
  tables.head.assign(std::size_t{1} << bits, kEnd);
  tables.prev.resize(kRing);
  memo_.runStarts = tables.runStarts.Begin(kRing);
  memo_.use = tables.runStarts.use;
  head_ = tables.head.data();
  prev_ = tables.prev.data();
}

// Only positions with a full 3-byte key go into the chains.
template <bool kSwitchable>
void BasicMatchFinder<kSwitchable>::InsertBefore(std::uint32_t pos) {
  // Locals, because the tables' stores could otherwise alias the members.
  const std::uint32_t size = size_;
  const std::uint32_t end = std::min(pos, size >= kMinMatch ? size - kMinMatch + 1 : 0);
  std::uint32_t x = inserted_;
  const std::uint8_t* const in = in_;
  std::uint32_t* const head = head_;
  std::uint32_t* const prev = prev_;
  const std::uint32_t shift = hashShift_;
  // One bound for the loop: positions with four bytes to load.
  const std::uint32_t wordEnd = std::min(end, size >= 4 ? size - 3 : 0);
  for (; x < wordEnd; ++x)
    Enter(prev, x, head[(KeyOfWord(Load32(in + x)) * kHashMultiplier) >> shift]);
  for (; x < end; ++x) Enter(prev, x, head[Hash(x)]);
  inserted_ = std::max(inserted_, end);
}

template <bool kSwitchable>
Match BasicMatchFinder<kSwitchable>::Find(std::uint32_t pos, std::uint32_t minLength) {
  if (inserted_ < pos) InsertBefore(pos);
  const std::uint32_t limit = std::min(maxMatch_, size_ - pos);
  if (minLength > limit) return {};
  std::uint32_t& slot = head_[Hash(pos)];
  const std::uint32_t first = slot;
  const Match found = InWindow(first, Low(pos)) ? Search(pos, first, minLength, limit) : Match{};
  Enter(prev_, pos, slot);
  inserted_ = pos + 1;
  return found;
}

// Poorly compressible data spends its time here, so the loop keeps its state in locals and
// reaches the chains only where a position has a candidate at all.
template <bool kSwitchable>
std::uint32_t BasicMatchFinder<kSwitchable>::FindFrom(std::uint32_t pos, Match& match) {
  if (inserted_ < pos) InsertBefore(pos);
  const std::uint8_t* const in = in_;
  std::uint32_t* const head = head_;
  std::uint32_t* const prev = prev_;
  const std::uint32_t size = size_;
  std::uint32_t at = pos;
  // Positions from here on are searched through Find, with 8 bytes to load at the others.
  const std::uint32_t scanEnd = Takes(&Shortcuts::scan) && size >= 8 ? size - 7 : 0;
  for (; at < scanEnd; ++at) {
    const std::uint32_t key = KeyOfWord(Load32(in + at));
    std::uint32_t& slot = head[HashKey(key)];
    const std::uint32_t low = Low(at);
    // Other keys that share the hash are passed over here, which spares random data most calls.
    std::uint32_t cand = slot;
    while (InWindow(cand, low) && KeyOfWord(Load32(in + cand)) != key) cand = prev[cand % kRing];
    const bool found = InWindow(cand, low) &&
                       (match = Search(at, cand, kMinMatch, std::min(maxMatch_, size - at))).length;
    Enter(prev, at, slot);
    if (found) {
      inserted_ = at + 1;
      return at;
    }
  }
  inserted_ = std::max(inserted_, at);
  for (; at < size; ++at) {
    match = Find(at, kMinMatch);
    if (match.length != 0) return at;
  }
  return size;
}

template <bool kSwitchable>
MatchPair BasicMatchFinder<kSwitchable>::FindPair(std::uint32_t ahead, std::uint32_t aheadMin,
                                                  std::uint32_t pos) {
  if (!Takes(&Shortcuts::pairWalk) || !Takes(&Shortcuts::prefix) || pos + kMinMatch > size_ ||
      aheadMin > maxMatch_ || LongRunAt(pos)) {
    const Match found = Find(ahead, aheadMin);
    return {found, pos < size_ ? Find(pos, kMinMatch) : Match{}};
  }
  InsertBefore(pos);
  std::uint32_t& slot = head_[Hash(pos)];
  const std::uint32_t first = slot;
  const MatchPair found =
      InWindow(first, Low(pos)) ? SearchPair(ahead, aheadMin, pos, first) : MatchPair{};
  Enter(prev_, pos, slot);
  inserted_ = pos + 1;
  return found;
}

// Most occurrences part from `end` within a few bytes each way, at places no predictor learns, so
// where 16 bytes can be loaded on both sides the first 16 each way are measured without a branch,
// and only where all 16 agree does a loop go on. That walk needs no test of the key either: another
// key of the same hash matches fewer than its 3 bytes, and its rank is below every occurrence's.
// Occurrences that agree with no byte before `end` are most; their best is kept in a register, as
// best[0] would make each candidate wait for the last one's store. Chosen on
// EveryLongestYay0/x86-64_rabbitizer.bin, whose walks are long; four such registers cost more.
template <bool kSwitchable>
void BasicMatchFinder<kSwitchable>::FindThroughKey(std::uint32_t end, std::uint32_t ahead,
                                                   std::uint32_t behind, std::uint32_t* best) {
  InsertBefore(end);
  const std::uint8_t* const in = in_;
  const std::uint32_t low = Low(end);
  std::uint32_t cand = head_[Hash(end)];
  bool full = false;  // an occurrence reached both bounds
  if (end >= Suffix::kSize && end + Prefix::kSize <= size_) {
    const Prefix after(in + end);
    const Suffix before(in + end);
    std::uint32_t top = 0;
    std::uint32_t forth = 0, back = 0;  // the last occurrence's
    const auto measure = [&](std::uint32_t c) {
      forth = after.LengthAt(in + c), back = before.LengthBefore(in + c);
      if (forth == Prefix::kSize && forth < ahead) {
        forth += CommonLength(c + forth, end + forth, ahead - forth);
      }
      if (back == Suffix::kSize && back < behind) {
        back += AgreeingBefore(c - back, end - back, behind - back);
      }
      forth = std::min(forth, ahead), back = std::min(back, behind);
      const std::uint32_t rank = Rank(forth, end - c);
      top = std::max(top, rank);
      if (back != 0) best[back] = std::max(best[back], rank);
      full = forth == ahead && back == behind;
      return !full;
    };
    const std::uint32_t floor = std::max(low, Suffix::kSize);
    if (Takes(&Shortcuts::keyRuns) && in[end] == in[end + 1] && in[end] == in[end + 2]) {
      cand = WalkKeyRuns(cand, floor, end, ahead, behind, measure, forth, back);
    } else if (Takes(&Shortcuts::covered) && ahead > Prefix::kSize) {
      const KeyWalk walk = WalkUncovered(cand, floor, end, ahead, behind, after, before, best);
      cand = walk.cand, full = walk.full;
    } else {
      cand = Walk(cand, floor, measure);
    }
    best[0] = std::max(best[0], top);
  }
  if (full) return;
  const std::uint32_t key =
      in[end] | std::uint32_t{in[end + 1]} << 8 | std::uint32_t{in[end + 2]} << 16;
  Walk(cand, low, [&](std::uint32_t c) {
    if ((in[c] | std::uint32_t{in[c + 1]} << 8 | std::uint32_t{in[c + 2]} << 16) != key) {
      return true;  // another key of the same hash
    }
    const std::uint32_t forth = CommonLength(c, end, ahead), back = AgreeingBefore(c, end, behind);
    best[back] = std::max(best[back], Rank(forth, end - c));
    return forth != ahead || back != behind;
  });
}

// FindThroughKey's walk where `ahead` is more than 16, passing over the occurrences that one it
// measured covers (Measured). Its state is in locals, which the stores to `best` cannot alias.
// Unlike the walk above, it stores every rank to best[back], best[0] too: a branch on back == 0
// cost EveryLongestYay0/dirt.png.bin and stones.png.bin 5%, and no walk measured slower.
template <bool kSwitchable>
template <typename After, typename Before>
auto BasicMatchFinder<kSwitchable>::WalkUncovered(std::uint32_t cand, std::uint32_t floor,
                                                  std::uint32_t end, std::uint32_t ahead,
                                                  std::uint32_t behind, const After& after,
                                                  const Before& before, std::uint32_t* best) const
    -> KeyWalk {
  const std::uint8_t* const in = in_;
  const std::uint32_t* const prev = prev_;
  // 16 bytes back are measured further only where there is more to measure.
  const std::uint32_t backFurther = behind > Suffix::kSize ? Suffix::kSize : kEnd;
  Measured measured;
  for (; InWindow(cand, floor); cand = prev[cand % kRing]) {
    std::uint32_t forth = after.LengthAt(in + cand), back = before.LengthBefore(in + cand);
    if ((forth == Prefix::kSize) | (back == backFurther)) {
      if (measured.Cover(in, cand, end, forth, std::min(back, behind), ahead, behind)) continue;
      if (forth == Prefix::kSize) forth += CommonLength(cand + forth, end + forth, ahead - forth);
      if (back == backFurther) back += AgreeingBefore(cand - back, end - back, behind - back);
      measured.Add(forth, std::min(back, behind));
    }
    back = std::min(back, behind);
    best[back] = std::max(best[back], Rank(forth, end - cand));
    if (forth == ahead && back == behind) return {cand, true};
  }
  return {cand, false};
}

// FindThroughKey's walk where the key is one byte thrice, whose chain holds every position of the
// earlier runs of that byte: relocation tables, of short runs of zeros, made walks of thousands
// (EveryLongestYay0/x86-64_rabbitizer.bin). Let the byte run k bytes from `end` on and j before it,
// each up to its bound. An occurrence in an earlier run [s, e) matches min(e - c, k) bytes on and
// min(c - s, j) back, and more only at c = e - k or c = s + j, where the bytes past the run may
// agree too. So once one has matched k on and j back, every other of a run is no better, and the
// walk measures those two only and goes on below the run's start: the chain holds every position
// of the run, and none between them. Each of the two is measured only where the byte it would
// agree with next agrees, as it matches no further than k on and j back otherwise
// (EveryLongestYay0/x86-64_rabbitizer.bin 1.05 times faster). `measure` leaves an occurrence's
// lengths in forth and back.
template <bool kSwitchable>
template <typename Measure>
std::uint32_t BasicMatchFinder<kSwitchable>::WalkKeyRuns(std::uint32_t cand, std::uint32_t floor,
                                                         std::uint32_t end, std::uint32_t ahead,
                                                         std::uint32_t behind, Measure& measure,
                                                         const std::uint32_t& forth,
                                                         const std::uint32_t& back) const {
  const std::uint8_t* const in = in_;
  const std::uint8_t b = in[end];
  std::uint32_t k = lz::kMinMatch, j = 0;
  while (k < ahead && in[end + k] == b) ++k;
  while (j < behind && in[end - j - 1] == b) ++j;
  const std::uint64_t word = 0x0101010101010101u * b;
  bool dominated = false;  // an occurrence matched k on and j back
  while (InWindow(cand, floor)) {
    if (!measure(cand)) return cand;
    if (!dominated || forth < lz::kMinMatch) {  // below 3: another key of the same hash
      dominated = dominated || (forth >= k && back >= j);
      cand = Next(cand);
      continue;
    }
    // The run's end lies `forth` on where that is short of k; its start `back` before where that
    // is short of j, else it is searched for, a word at a time, as far as s + j could be walked.
    std::uint32_t start = cand - back;
    if (back >= j) {
      const std::uint32_t bound = floor > j ? floor - j : 0;
      start = cand - j;
      while (start >= bound + 8 && Load64(in + start - 8) == word) start -= 8;
      while (start > bound && in[start - 1] == b) --start;
      if (start == bound && start != 0 && in[start - 1] == b) start = 0;  // further, out of reach
    }
    const bool below = start < floor;
    const std::uint32_t atEnd = forth < k ? cand + forth - k : 0;  // e - k
    const std::uint32_t atStart = start == 0 ? 0 : start + j;      // s + j
    // e - k goes on past k only where the byte at e agrees with the one k bytes from `end`, and
    // s + j back past j only where the byte before s agrees with the one j before `end`.
    const bool pastEnd = forth < k && k < ahead && in[cand + forth] == in[end + k];
    const bool pastStart =
        back >= j && j < behind && start != 0 && in[start - 1] == in[end - j - 1];
    for (const std::uint32_t c : {std::max(atEnd, atStart), std::min(atEnd, atStart)}) {
      if (c < cand && c >= std::max(start, floor) && (c == atStart ? back >= j : forth < k) &&
          ((c == atEnd && pastEnd) || (c == atStart && pastStart)) && !measure(c)) {
        return c;
      }
    }
    // Below the floor, the rest of the run is the rest of the walk's.
    if (below) return floor - 1;
    cand = Next(start);
  }
  return cand;
}

// How many bytes before `a` equal those before `b`, up to `most`, for a < b: a word at a time,
// as pixel data agrees for long stretches.
template <bool kSwitchable>
std::uint32_t BasicMatchFinder<kSwitchable>::AgreeingBefore(std::uint32_t a, std::uint32_t b,
                                                            std::uint32_t most) const {
  most = std::min(most, a);
  std::uint32_t back = 0;
  for (; back + 8 <= most; back += 8) {
    const std::uint64_t difference = Load64(in_ + a - back - 8) ^ Load64(in_ + b - back - 8);
    if (difference != 0) return back + EqualTrailingBytes(difference);
  }
  while (back < most && in_[a - back - 1] == in_[b - back - 1]) ++back;
  return back;
}

template <bool kSwitchable>
MatchPair BasicMatchFinder<kSwitchable>::SearchPair(std::uint32_t ahead, std::uint32_t aheadMin,
                                                    std::uint32_t pos, std::uint32_t first) const {
  const std::uint32_t shift = pos - ahead;
  const std::uint32_t low = Low(pos);
  const std::uint32_t aheadLimit = std::min(maxMatch_, size_ - ahead);
  const std::uint32_t limit = std::min(maxMatch_, size_ - pos);
  if (limit < Prefix::kSize) {
    std::uint32_t here = 0, there = 0;  // ranks
    Walk(first, low, [&](std::uint32_t cand) {
      here = std::max(here, Rank(CommonLength(cand, pos, limit), pos - cand));
      if (cand < shift) return;
      there = std::max(there, Rank(CommonLength(cand - shift, ahead, aheadLimit), pos - cand));
    });
    return {RankedMatch(there, aheadMin), RankedMatch(here, kMinMatch)};
  }
  // Both matches share the distance of their candidate. Only candidates near the input's start
  // have no counterpart at `ahead`; they come last.
  const std::uint8_t* const in = in_;
  const Prefix herePrefix(in + pos), aheadPrefix(in + ahead);
  std::uint32_t here = 0, there = 0;  // ranks
  std::uint32_t longHere[kWindow], longThere[kWindow];
  std::uint32_t longHeres = 0, longTheres = 0;
  const PrefixRanks hereRanks{herePrefix, here, longHere, longHeres};
  const PrefixRanks thereRanks{aheadPrefix, there, longThere, longTheres};
  const std::uint32_t rest = Walk(first, std::max(low, shift), [&](std::uint32_t cand) {
    hereRanks.Add(in, cand, pos - cand);
    thereRanks.Add(in, cand - shift, pos - cand);
  });
  Walk(rest, low, [&](std::uint32_t cand) { hereRanks.Add(in, cand, pos - cand); });
  return {Best(longThere, longTheres, there, ahead, aheadMin, aheadLimit),
          Best(longHere, longHeres, here, pos, kMinMatch, limit)};
}

template <bool kSwitchable>
Match BasicMatchFinder<kSwitchable>::Best(const std::uint32_t* longer, std::uint32_t longers,
                                          std::uint32_t best, std::uint32_t pos,
                                          std::uint32_t minLength, std::uint32_t limit) const {
  return longers != 0 ? LongestOf(longer, longers, pos, minLength, limit)
                      : RankedMatch(best, minLength);
}

// The longest of `candidates`, nearest first, that is at least `minLength` long, where each is
// known to match `pos` for Prefix::kSize bytes. They are compared farthest first, so that the
// first to reach the limit is the answer: repeated data has many that do.
template <bool kSwitchable>
Match BasicMatchFinder<kSwitchable>::LongestOf(const std::uint32_t* candidates, std::uint32_t count,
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

template <bool kSwitchable>
Match BasicMatchFinder<kSwitchable>::Search(std::uint32_t pos, std::uint32_t first,
                                            std::uint32_t minLength, std::uint32_t limit) {
  if (!Takes(&Shortcuts::fullMatches)) return SearchChain(pos, first, minLength, limit);
  const std::uint32_t low = Low(pos);
  for (const MatchMemo::FullMatch& full : memo_.fullMatches) {
    if (limit == full.length && InWindow(full.from, low) && in_[full.pos] == in_[pos] &&
        CommonLength(pos, full.pos, limit) == limit) {
      return {limit, pos - full.from};
    }
  }
  const Match found = SearchChain(pos, first, minLength, limit);
  if (found.length == limit) {
    memo_.fullMatches[memo_.nextFull++ % MatchMemo::kFullMatches] = {pos, pos - found.distance,
                                                                     limit};
  }
  return found;
}

template <bool kSwitchable>
Match BasicMatchFinder<kSwitchable>::SearchChain(std::uint32_t pos, std::uint32_t first,
                                                 std::uint32_t minLength, std::uint32_t limit) {
  if (Takes(&Shortcuts::runs)) {
    if (const std::uint32_t period = ShortPeriod(pos); period != 0) {
      return SearchRuns(period, pos, first, minLength, limit);
    }
  }
  const std::uint32_t low = Low(pos);
  if (limit < Prefix::kSize || !Takes(&Shortcuts::prefix)) {
    // Every candidate measured in full; a farther candidate wins a tie.
    std::uint32_t best = 0;  // a rank
    Walk(first, low, [&](std::uint32_t cand) {
      best = std::max(best, Rank(CommonLength(cand, pos, limit), pos - cand));
    });
    return RankedMatch(best, minLength);
  }
  const std::uint8_t* const in = in_;
  const Prefix prefix(in + pos);
  std::uint32_t best = 0;  // a rank
  std::uint32_t longer[kWindow];
  std::uint32_t longers = 0;
  const PrefixRanks ranks{prefix, best, longer, longers};
  std::uint32_t rest = first;
  if (const std::uint32_t period = ChainPeriod(pos, first, low); period != 0) {
    // The entries walked here are ranked as any others, should the chain be walked to its end.
    std::uint32_t budget = kDenseCheck, inPhase = 0, last = kEnd;
    rest = Walk(first, low, [&](std::uint32_t cand) {
      ranks.Add(in, cand, pos - cand);
      inPhase += cand + period == last;
      last = cand;
      return --budget != 0;
    });
    if (!InWindow(rest, low)) return Best(longer, longers, best, pos, minLength, limit);
    rest = Next(rest);
    if (inPhase >= kDenseInPhase && InWindow(rest, low)) {
      return SearchRuns(period, pos, first, minLength, limit);
    }
  }
  Walk(rest, low, [&](std::uint32_t cand) { ranks.Add(in, cand, pos - cand); });
  return Best(longer, longers, best, pos, minLength, limit);
}

// The period with which the chain of `pos`, whose first entry is `first`, may hold runs of its
// pattern where ShortPeriod found none, or 0; only where matches stop short of kRunCheck (see
// kDenseCheck), and only for the walk by prefixes, which has 16 bytes at `pos`. It is the first at
// which the byte at `pos` comes back, or, where it does not within kMaxPeriod, the distance of the
// chain's first two entries if that is 3 or 4. Either way no shorter period repeats the pattern's
// first byte, so the pattern is no rotation of itself, as the run search needs; for 2, its three
// bytes repeat.
template <bool kSwitchable>
std::uint32_t BasicMatchFinder<kSwitchable>::ChainPeriod(std::uint32_t pos, std::uint32_t first,
                                                         std::uint32_t low) const {
  static_assert(kMaxPeriod == 4 && kMinMatch == 3, "a period of 3 or 4 is the key or one more");
  if (maxMatch_ >= kRunCheck || !Takes(&Shortcuts::runs) || !Takes(&Shortcuts::shortRuns)) return 0;
  const std::uint8_t* const at = in_ + pos;
  // A byte repeated at once is a run of it, which ShortPeriod takes when it is three long.
  if (at[1] == at[0]) return 0;
  for (std::uint32_t period = 2; period <= kMaxPeriod; ++period) {
    if (at[period] == at[0]) return period;
  }
  const std::uint32_t second = Next(first);
  if (!InWindow(second, low)) return 0;
  const std::uint32_t apart = first - second;
  return apart >= kMinMatch && apart <= kMaxPeriod ? apart : 0;
}

template class BasicMatchFinder<false>;
template class BasicMatchFinder<true>;

}  // namespace pimbrook
