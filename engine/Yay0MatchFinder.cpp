/*
 * Searches backwards through hash chains of earlier positions that share a 3-byte key. Find first
 * inserts all positions below the one asked for, then walks the chain from nearest to farthest
 * until it leaves the window. Three tables cooperate: the newest position per hash, the step back
 * to the previous one, and the start of each byte run. The run starts let TakeRun deal with a long
 * repeat in one step instead of visiting each of its positions.
 */
#include "Yay0MatchFinder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pimbrook {
namespace {

constexpr std::uint32_t kHashBits = 15;
constexpr std::uint32_t kRing = Yay0MatchFinder::kWindow;  // power of two
constexpr std::uint32_t kEnd = 0xFFFFFFFF;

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

}  // namespace

Yay0MatchFinder::Yay0MatchFinder(std::span<const std::uint8_t> input)
    : in_(input.data()),
      size_(static_cast<std::uint32_t>(input.size())),
      head_(std::size_t{1} << kHashBits, 0),
      prevDistance_(kRing, 0),
      runStart_(kRing, 0) {}

std::uint32_t Yay0MatchFinder::Hash(std::uint32_t pos) const {
  const std::uint32_t key =
      in_[pos] | std::uint32_t{in_[pos + 1]} << 8 | std::uint32_t{in_[pos + 2]} << 16;
  return (key * 0x9E3779B1u) >> (32 - kHashBits);
}

// Chains hold every position that has a full 3-byte key; head_ stores position + 1.
void Yay0MatchFinder::InsertBefore(std::uint32_t pos) {
  // The last two positions lack a full key: with 10 bytes, insertion stops after position 7.
  const std::uint32_t end = std::min(pos, size_ >= kMinMatch ? size_ - kMinMatch + 1 : 0);
  for (std::uint32_t x = inserted_; x < end; ++x) {
    std::uint32_t& slot = head_[Hash(x)];
    const std::uint32_t distance = slot == 0 ? 0 : x - (slot - 1);
    // Distances beyond the window become 0 and end the chain, which also keeps them within 16
    // bits.
    prevDistance_[x % kRing] = static_cast<std::uint16_t>(distance <= kWindow ? distance : 0);
    slot = x + 1;
    const bool continuesRun = x > 0 && in_[x - 1] == in_[x];
    runStart_[x % kRing] = continuesRun ? runStart_[(x - 1) % kRing] : x;
  }
  inserted_ = std::max(inserted_, end);
}

std::uint32_t Yay0MatchFinder::CommonLength(std::uint32_t a, std::uint32_t b,
                                            std::uint32_t limit) const {
  std::uint32_t i = 0;
  // Stopping at `limit` keeps the 8-byte loads inside the input.
  for (; i + 8 <= limit; i += 8) {
    const std::uint64_t difference = Load64(in_ + a + i) ^ Load64(in_ + b + i);
    if (difference != 0) return i + EqualLeadingBytes(difference);
  }
  while (i < limit && in_[a + i] == in_[b + i]) ++i;
  return i;
}

// Within one run of byte c the match length depends only on how far the candidate lies from the
// run's end, so the whole run reduces to at most two candidates: the one whose tail lines up with
// the end of the run at `pos`, and the farthest one.
std::uint32_t Yay0MatchFinder::TakeRun(std::uint32_t pos, std::uint32_t cand, std::uint32_t low,
                                       std::uint32_t limit, std::uint32_t runAtPos,
                                       Best& best) const {
  const std::uint8_t c = in_[pos];
  const std::uint32_t start = std::max(runStart_[cand % kRing], low);
  std::uint32_t end = cand + kMinMatch;
  while (end < pos && in_[end] == c) ++end;

  std::uint32_t length = runAtPos;
  std::uint32_t from = start;
  // If the earlier run reaches `pos`, each candidate in it matches exactly `runAtPos` bytes, so
  // the farthest one wins.
  if (end < pos) {
    const std::uint32_t longest = end - start;
    // The earlier run is the shorter, or `limit` cuts the match inside the run at `pos`. Its start
    // then gives the longest match: 5 bytes for a run of 5 against one of 9.
    if (runAtPos == limit || longest < runAtPos) {
      length = std::min(longest, limit);
    } else if (end - cand <= runAtPos) {
      // Take an earlier run at 10 to 19 and four equal bytes at `pos`. Starts 10 to 15 match only
      // 4 bytes and 17 only 3, but 16 ends its run in step with `pos` and can match further.
      const std::uint32_t more = CommonLength(end, pos + runAtPos, limit - runAtPos);
      if (more > 0) {
        length = runAtPos + more;
        from = end - runAtPos;
      }
    }
  }
  if (length >= best.length) best = {length, from, true};

  if (start == low) return kEnd;
  // Continuing from the run's start jumps over the chain entries inside the run.
  const std::uint32_t distance = prevDistance_[start % kRing];
  return distance == 0 ? kEnd : start - distance;
}

Yay0Match Yay0MatchFinder::Find(std::uint32_t pos, std::uint32_t minLength) {
  const std::uint32_t limit = std::min(kMaxMatch, size_ - pos);
  // With `minLength` at least 3, as callers must ensure, this also guarantees the three bytes that
  // Hash reads.
  if (minLength > limit) return {};
  InsertBefore(pos);
  const std::uint32_t first = head_[Hash(pos)];
  if (first == 0 || pos - (first - 1) > kWindow) return {};
  const std::uint32_t low = pos > kWindow ? pos - kWindow : 0;

  const std::uint8_t c = in_[pos];
  std::uint32_t runAtPos = 0;
  if (in_[pos + 1] == c && in_[pos + 2] == c) {
    runAtPos = 3;
    while (runAtPos < limit && in_[pos + runAtPos] == c) ++runAtPos;
  }

  Best best{minLength, 0, false};
  std::uint32_t cand = first - 1;
  while (cand != kEnd && cand >= low) {
    if (runAtPos != 0 && in_[cand] == c && in_[cand + 1] == c && in_[cand + 2] == c) {
      cand = TakeRun(pos, cand, low, limit, runAtPos, best);
      continue;
    }
    const std::uint32_t last = best.length - 1;
    // A candidate that differs at this byte can't reach the best length, so one comparison saves
    // the full one. Equal lengths replace the best because later candidates lie farther back.
    if (in_[cand + last] == in_[pos + last]) {
      const std::uint32_t length = CommonLength(cand, pos, limit);
      if (length >= best.length) best = {length, cand, true};
    }
    const std::uint32_t distance = prevDistance_[cand % kRing];
    cand = distance == 0 ? kEnd : cand - distance;
  }
  if (!best.found) return {};
  return {best.length, pos - best.from};
}

}  // namespace pimbrook
