#pragma once

// The byte comparisons, the ranking and the test for a run that the chain walks (MatchFinder.cpp)
// and the run searches (RunSearch.cpp) share; only those two and the search at every position
// (EveryLongest.cpp), which reads the walks' ranks, include it.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/lz/MatchFinder.h"

namespace pimbrook::lz_detail {

inline constexpr std::uint32_t kEnd = 0xFFFFFFFF;

inline std::uint32_t Load32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

inline std::uint64_t Load64(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Bytes equal at the start of two words that differ, in memory order.
inline std::uint32_t EqualLeadingBytes(std::uint64_t difference) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::uint32_t>(std::countr_zero(difference)) / 8;
  } else {
    return static_cast<std::uint32_t>(std::countl_zero(difference)) / 8;
  }
}

// Bytes equal at the end of two words that differ, in memory order.
inline std::uint32_t EqualTrailingBytes(std::uint64_t difference) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::uint32_t>(std::countl_zero(difference)) / 8;
  } else {
    return static_cast<std::uint32_t>(std::countr_zero(difference)) / 8;
  }
}

// The key, the first kMinMatch bytes at `at`, from a load of four.
inline std::uint32_t KeyOfWord(std::uint32_t word) {
  static_assert(lz::kMinMatch == 3, "the key is three bytes of a four-byte load");
  return std::endian::native == std::endian::little ? word & 0xFFFFFF : word >> 8;
}

// A candidate's length and distance as one number, whose greatest is the best match: the longest,
// and the farthest among equals. Taking the greatest needs no branch, and no order of the walk.
inline constexpr std::uint32_t kRankDistanceBits = lz::kDistanceBits + 1;
static_assert(lz::kWindow < 1u << kRankDistanceBits, "a distance of 4096 must fit");
static_assert(lz::kLongFormMaxMatch < 1u << (32 - kRankDistanceBits), "so must the longest match");

inline std::uint32_t Rank(std::uint32_t length, std::uint32_t distance) {
  return length << kRankDistanceBits | distance;
}

inline Match RankedMatch(std::uint32_t rank, std::uint32_t minLength) {
  const std::uint32_t length = rank >> kRankDistanceBits;
  if (length < minLength) return {};
  return {length, rank & ((1u << kRankDistanceBits) - 1)};
}

}  // namespace pimbrook::lz_detail

namespace pimbrook {

template <bool kSwitchable>
inline std::uint32_t BasicMatchFinder<kSwitchable>::Hash(std::uint32_t pos) const {
  std::uint32_t key;
  if (pos + 4 <= size_) {
    key = lz_detail::KeyOfWord(lz_detail::Load32(in_ + pos));
  } else {
    key = in_[pos] | std::uint32_t{in_[pos + 1]} << 8 | std::uint32_t{in_[pos + 2]} << 16;
  }
  return HashKey(key);
}

template <bool kSwitchable>
inline std::uint32_t BasicMatchFinder<kSwitchable>::CommonLength(std::uint32_t a, std::uint32_t b,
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
    const std::uint64_t difference =
        lz_detail::Load64(in_ + a + i) ^ lz_detail::Load64(in_ + b + i);
    if (difference != 0) return i + lz_detail::EqualLeadingBytes(difference);
  }
  while (i < limit && in_[a + i] == in_[b + i]) ++i;
  return i;
}

// Both files ask whether a position lies in a run (RunSearch.cpp searches it), on every search.
// The shortest period with which the bytes at `pos` repeat for long enough that the chain of its
// key may hold whole runs of them, or 0. A period is taken only if no shorter one would repeat as
// far, so its pattern never equals a rotation of itself.
template <bool kSwitchable>
inline std::uint32_t BasicMatchFinder<kSwitchable>::ShortPeriod(std::uint32_t pos) const {
  static_assert(kRunCheck >= 8 + kMaxPeriod, "the first 8 bytes are compared in one load");
  if (pos + kMaxPeriod + kRunCheck <= size_) {
    const std::uint64_t head = lz_detail::Load64(in_ + pos);
    for (std::uint32_t period = 1; period <= kMaxPeriod; ++period) {
      if (lz_detail::Load64(in_ + pos + period) != head) continue;
      constexpr std::uint32_t kRest = kRunCheck - 8;
      if (CommonLength(pos + period + 8, pos + 8, kRest) == kRest) return period;
      break;
    }
  }
  // A short run of one byte still is: fill runs long, and short runs of the same byte follow it.
  return pos + kMinMatch <= size_ && in_[pos] == in_[pos + 1] && in_[pos] == in_[pos + 2] ? 1 : 0;
}

// Whether the chain at `pos` is better searched a run at a time, which the shared walk cannot do,
// than in the one walk for two searches: only where the runs are long does it pay for the second.
template <bool kSwitchable>
inline bool BasicMatchFinder<kSwitchable>::LongRunAt(std::uint32_t pos) const {
  if (!Takes(&Shortcuts::runs)) return false;
  const std::uint32_t period = ShortPeriod(pos);
  if (period <= 1) return period == 1;
  return pos + period + kPairRunCheck <= size_ &&
         CommonLength(pos + period, pos, kPairRunCheck) == kPairRunCheck;
}

// Inline, so that a search inside a run is one call from the chain's search (EncodeYay0Small);
// the search of each period is instantiated in RunSearch.cpp.
template <bool kSwitchable>
inline Match BasicMatchFinder<kSwitchable>::SearchRuns(std::uint32_t period, std::uint32_t pos,
                                                       std::uint32_t first, std::uint32_t minLength,
                                                       std::uint32_t limit) {
  static_assert(kMaxPeriod == 4, "one case for each period");
  switch (period) {
    case 1:
      return SearchInRun<1>(pos, first, minLength, limit);
    case 2:
      return SearchInRun<2>(pos, first, minLength, limit);
    case 3:
      return SearchInRun<3>(pos, first, minLength, limit);
    default:
      return SearchInRun<4>(pos, first, minLength, limit);
  }
}

}  // namespace pimbrook
