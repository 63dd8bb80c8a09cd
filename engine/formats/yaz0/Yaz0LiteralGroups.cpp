#include "formats/yaz0/Yaz0LiteralGroups.h"

#include <array>
#include <cstring>

#include "base/CpuFeatures.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace pimbrook::yaz0 {

// A 16-byte load from a group's second byte holds its literals and the next group's flag byte, so
// one test takes eight flags, and two groups' literals meet in each 16-byte store.
std::size_t CopyLiteralGroupsPortable(const std::uint8_t* from, std::uint8_t* to,
                                      std::size_t most) {
  static_assert(kLiteralGroupBytes * (kStepGroups - 1) + 1 + 16 <= kStepReads,
                "the last group's load ends the step's reads");
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  using Lanes = std::uint64_t __attribute__((vector_size(16)));
  std::size_t n = 0;
  for (; n + 8 <= most; n += 8) {
    const std::uint8_t* const group = from + kLiteralGroupBytes * n;
    Bytes16 loads[8];
    for (std::size_t k = 0; k < 8; ++k) {
      std::memcpy(&loads[k], group + kLiteralGroupBytes * k + 1, 16);
    }
    const Bytes16 flags =
        loads[0] & loads[1] & loads[2] & loads[3] & loads[4] & loads[5] & loads[6] & loads[7];
    if ((Lanes(flags)[1] & 0xFF) != 0xFF) break;
    for (std::size_t k = 0; k < 8; k += 2) {
      const Lanes pair = __builtin_shufflevector(Lanes(loads[k]), Lanes(loads[k + 1]), 0, 2);
      std::memcpy(to + 8 * (n + k), &pair, 16);
    }
  }
  return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Output byte 8k + i of a step is stream byte 9k + i + 1: from a load at byte 1, or for the last
// group's tail, from a second load at byte 9 (indices from 64 on).
constexpr std::array<std::uint8_t, 64> kLiteralPick = [] {
  std::array<std::uint8_t, 64> pick{};
  for (std::size_t x = 0; x < 64; ++x) {
    const std::size_t at = kLiteralGroupBytes * (x / 8) + x % 8 + 1;
    pick[x] = static_cast<std::uint8_t>(at <= 64 ? at - 1 : 64 + at - 9);
  }
  return pick;
}();

// One byte permutation of two 64-byte loads drops a step's flag bytes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t CopyLiteralGroupsVbmi(
    const std::uint8_t* from, std::uint8_t* to, std::size_t most) {
  const __m512i pick = _mm512_loadu_si512(kLiteralPick.data());
  const __m512i ones = _mm512_set1_epi8(-1);
  // The flags of groups 1 to 7 lie at bytes 8 + 9k of the first load, the next group's at the end
  // of the second.
  constexpr std::uint64_t kFlags = 0x4020100804020100, kNextFlag = std::uint64_t{1} << 63;
  static_assert(kLiteralGroupBytes + 64 <= kStepReads && kStepWrites == 64,
                "two 64-byte loads from a step's first group, one 64-byte store");
  std::size_t n = 0;
  for (; n + 8 <= most; n += 8) {
    const std::uint8_t* const group = from + kLiteralGroupBytes * n;
    const __m512i first = _mm512_loadu_si512(group + 1);
    const __m512i second = _mm512_loadu_si512(group + kLiteralGroupBytes);
    const std::uint64_t literal = (_mm512_cmpeq_epi8_mask(first, ones) & kFlags) |
                                  (_mm512_cmpeq_epi8_mask(second, ones) & kNextFlag);
    if (literal != (kFlags | kNextFlag)) break;
    _mm512_storeu_si512(to + 8 * n, _mm512_permutex2var_epi8(first, pick, second));
  }
  return n;
}

}  // namespace

LiteralGroupsCopy WideLiteralGroupsCopy() {
  return ProcessorFeatures().avx512vbmi ? CopyLiteralGroupsVbmi : nullptr;
}
#else
LiteralGroupsCopy WideLiteralGroupsCopy() {
  return nullptr;
}
#endif

LiteralGroupsCopy FastestLiteralGroupsCopy() {
  const LiteralGroupsCopy wide = WideLiteralGroupsCopy();
  return wide ? wide : CopyLiteralGroupsPortable;
}

}  // namespace pimbrook::yaz0
