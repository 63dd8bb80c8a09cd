// The match finder's searches for positions inside runs of a short repeating pattern, as pixel
// rows and fills make them: step 4 of the design note in MatchFinder.cpp.
#include "formats/lz/MatchCompare.h"
#include "formats/lz/MatchFinder.h"

namespace pimbrook {

using namespace lz_detail;

// The length of the match from `from` against `to`. One that provably falls short of `atLeast`
// may be reported shorter than it is, which spares the full comparison.
template <bool kSwitchable>
inline std::uint32_t BasicMatchFinder<kSwitchable>::LengthIfAtLeast(std::uint32_t from,
                                                                    std::uint32_t to,
                                                                    std::uint32_t atLeast,
                                                                    std::uint32_t limit) const {
  if (limit < 8) return CommonLength(from, to, limit);
  const std::uint64_t difference = Load64(in_ + from) ^ Load64(in_ + to);
  if (difference != 0) return EqualLeadingBytes(difference);
  if (atLeast > 8 && in_[from + atLeast - 1] != in_[to + atLeast - 1]) return 8;
  return 8 + CommonLength(from + 8, to + 8, limit - 8);
}

// The first position at or above `low` from which the bytes up to `x` repeat with `period`. The
// walk back may stop where it meets the known run, from where the rest of the way is known; the
// run it finds becomes the known run.
template <bool kSwitchable>
inline std::uint32_t BasicMatchFinder<kSwitchable>::RunStart(std::uint32_t x, std::uint32_t low,
                                                             std::uint32_t period) {
  const MatchMemo::KnownRun known = memo_.knownRun;
  const bool usable =
      Takes(&Shortcuts::knownRun) && known.period == period && (!known.clipped || low >= known.low);
  auto meetsKnown = [&](std::uint32_t at) {
    return usable && at >= known.begin && at <= known.end;
  };
  auto found = [&, top = x](std::uint32_t start) {
    memo_.knownRun = {start, top, period, low, start == low};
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
template <bool kSwitchable>
inline std::uint32_t BasicMatchFinder<kSwitchable>::RememberedRunStart(std::uint32_t x,
                                                                       std::uint32_t low,
                                                                       std::uint32_t period) {
  if (!Takes(&Shortcuts::runStarts)) return RunStart(x, low, period);
  RunStartRing::Entry& memo = memo_.runStarts[x % kRing];
  if (memo.top == x && memo.period == period && memo.use == memo_.use) {
    return std::max(low, memo.start);
  }
  const std::uint32_t start = RunStart(x, low, period);
  memo = {x, period, start, memo_.use};
  return start;
}

// The first position from `x` on, below `bound`, that breaks the repetition with `period`, or
// `bound`.
template <bool kSwitchable>
inline std::uint32_t BasicMatchFinder<kSwitchable>::RunEnd(std::uint32_t x, std::uint32_t bound,
                                                           std::uint32_t period) const {
  return x >= bound ? x : x + CommonLength(x, x - period, bound - x);
}

// The best of the candidates from `farthest` to `nearest`, a period apart, in one run. A run that
// goes on past nearest + runAtPos gives every one of them runAtPos, so it is followed no further;
// one that reaches `pos` in phase goes on as the run at `pos` does.
template <bool kSwitchable>
template <std::uint32_t kPeriod>
inline Match BasicMatchFinder<kSwitchable>::BestInRun(std::uint32_t pos, std::uint32_t farthest,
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
template <bool kSwitchable>
template <std::uint32_t kPeriod>
Match BasicMatchFinder<kSwitchable>::SearchInRun(std::uint32_t pos, std::uint32_t first,
                                                 std::uint32_t minLength, std::uint32_t limit) {
  const std::uint32_t low = Low(pos);
  if (const Match inRun = InRunPastWindow(pos, low, limit); inRun.length != 0) return inRun;
  const std::uint32_t runAtPos =
      limit <= kPeriod ? limit : kPeriod + CommonLength(pos + kPeriod, pos, limit - kPeriod);
  if (runAtPos < limit && Takes(&Shortcuts::pastRun)) {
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
// hold many runs. A start nearer than the key's own distance matches no further than `run`: the
// run and that match would share a period (the periodicity lemma: the run's period is at most 4,
// and the match's at most run - 3), and so the run would go on. The start at the key's own
// distance holds the key at `pos`, which the chain does not hold yet, so it is measured alone.
template <bool kSwitchable>
Match BasicMatchFinder<kSwitchable>::SearchPastRun(std::uint32_t pos, std::uint32_t run,
                                                   std::uint32_t limit) const {
  static_assert(kMinMatch == 3, "the key of the run's last two bytes and the byte after them");
  static_assert(kMaxPeriod <= 4, "a match nearer than run - 2 and the run share a period");
  const std::uint32_t shift = run - 2;
  const std::uint32_t low = Low(pos) + shift;
  std::uint32_t best = pos >= low ? Rank(CommonLength(pos - shift, pos, limit), shift) : 0;
  Walk(head_[Hash(pos + shift)], low, [&](std::uint32_t cand) {
    const std::uint32_t from = cand - shift;
    best = std::max(best, Rank(CommonLength(from, pos, limit), pos - from));
  });
  return RankedMatch(best, run + 1);
}

// Inside a run that started below the window and goes on to the limit, every position in phase
// with `pos` matches it in full, and no other can: the run's pattern is no rotation of itself. So
// the farthest one in phase is the answer. Long runs of one byte are searched every limit bytes,
// and each search would otherwise measure the run again. A run found to go on further is
// remembered so.
template <bool kSwitchable>
Match BasicMatchFinder<kSwitchable>::InRunPastWindow(std::uint32_t pos, std::uint32_t low,
                                                     std::uint32_t limit) {
  if (!Takes(&Shortcuts::runPastWindow)) return {};
  MatchMemo::KnownRun& run = memo_.knownRun;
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

// The searches MatchFinder.cpp dispatches to by period; the rest are instantiated through them.
template Match BasicMatchFinder<false>::SearchInRun<1>(std::uint32_t, std::uint32_t, std::uint32_t,
                                                       std::uint32_t);
template Match BasicMatchFinder<false>::SearchInRun<2>(std::uint32_t, std::uint32_t, std::uint32_t,
                                                       std::uint32_t);
template Match BasicMatchFinder<false>::SearchInRun<3>(std::uint32_t, std::uint32_t, std::uint32_t,
                                                       std::uint32_t);
template Match BasicMatchFinder<false>::SearchInRun<4>(std::uint32_t, std::uint32_t, std::uint32_t,
                                                       std::uint32_t);
template Match BasicMatchFinder<true>::SearchInRun<1>(std::uint32_t, std::uint32_t, std::uint32_t,
                                                      std::uint32_t);
template Match BasicMatchFinder<true>::SearchInRun<2>(std::uint32_t, std::uint32_t, std::uint32_t,
                                                      std::uint32_t);
template Match BasicMatchFinder<true>::SearchInRun<3>(std::uint32_t, std::uint32_t, std::uint32_t,
                                                      std::uint32_t);
template Match BasicMatchFinder<true>::SearchInRun<4>(std::uint32_t, std::uint32_t, std::uint32_t,
                                                      std::uint32_t);

}  // namespace pimbrook
