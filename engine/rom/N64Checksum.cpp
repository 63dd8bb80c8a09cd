/*
 * Works out the two checksum words of an N64 ROM and stores a given pair in its header. The CRC-32
 * of the boot code selects a table entry, whose seed starts six running sums over the big-endian
 * words from 0x1000 up to 0x101000; the entry's code then decides how the sums fold into two
 * words. Storing neither computes nor checks the pair it is given.
 */
#include "rom/N64Checksum.h"

#include <array>
#include <bit>

#include "base/BigEndian.h"
#include "base/Crc32.h"
#include "base/RunError.h"
#include "rom/ByteOrder.h"

namespace pimbrook {
namespace {

constexpr std::size_t kCrc1At = kN64ChecksumPairAt;
constexpr std::size_t kCrc2At = kN64ChecksumPairAt + 4;
constexpr std::size_t kHeaderEnd = 0x18;
constexpr std::size_t kBootBegin = 0x40;
constexpr std::size_t kDataBegin = 0x1000;
// 6105 mixes 64 words of its own boot code, from here on, into t1.
constexpr std::size_t kBootWordsAt = 0x750;

struct BootCodeInfo {
  BootCode code;
  std::uint32_t bootCrc;
  std::uint32_t seed;
  std::string_view name;
};

// 6101 and 6102 share a seed and a final mix, so only bootCrc tells them apart. A new entry also
// needs the array size raised and, where its mix differs from the default, a case in Finish.
constexpr std::array<BootCodeInfo, 5> kBootCodes{{
    {BootCode::k6101, 0x6170A4A1, 0xF8CA4DDC, "6101"},
    {BootCode::k6102, 0x90BB6CB5, 0xF8CA4DDC, "6102"},
    {BootCode::k6103, 0x0B050EE0, 0xA3886759, "6103"},
    {BootCode::k6105, 0x98BC2C86, 0xDF26F436, "6105"},
    {BootCode::k6106, 0xACC8580A, 0x1FEA617A, "6106"},
}};

const BootCodeInfo* FindBootCode(std::uint32_t bootCrc) {
  for (const BootCodeInfo& info : kBootCodes) {
    if (info.bootCrc == bootCrc) return &info;
  }
  return nullptr;
}

struct Sums {
  std::uint32_t t1, t2, t3, t4, t5, t6;
};

// One instance per way of feeding t1, so the loop carries no per-word branch on the boot code.
template <bool kMixesBootWords>
Sums SumWords(const std::uint8_t* rom, std::uint32_t seed) {
  std::array<std::uint32_t, 64> bootWords{};
  if constexpr (kMixesBootWords) {
    for (std::size_t k = 0; k < bootWords.size(); ++k) {
      bootWords[k] = LoadBig32(rom + kBootWordsAt + 4 * k);
    }
  }
  std::uint32_t t1 = seed, t2 = seed, t3 = seed, t4 = seed, t5 = seed, t6 = seed;
  for (std::size_t i = kDataBegin; i < kN64ChecksumEnd; i += 4) {
    const std::uint32_t d = LoadBig32(rom + i);
    const std::uint32_t sum = t6 + d;
    // Unsigned addition wraps, so a sum below the old t6 means a carry: 0xFFFFFFFF + 2 gives 1,
    // and t4 goes up by one.
    if (sum < t6) ++t4;
    t6 = sum;
    t3 ^= d;
    // The word's low five bits give the rotation: 0x80000001 turns left by 1 into 0x00000003.
    const std::uint32_t r = std::rotl(d, static_cast<int>(d & 31));
    t5 += r;
    // Compares t2 as it was before this word, while t6 already includes d; reordering these
    // updates changes the result.
    t2 ^= t2 > d ? r : t6 ^ d;
    if constexpr (kMixesBootWords) {
      // The offset within 256 bytes picks the word: 0x10FC gives index 63, and 0x1100 starts again
      // at 0.
      t1 += bootWords[(i & 0xFF) / 4] ^ d;
    } else {
      t1 += t5 ^ d;
    }
  }
  return {t1, t2, t3, t4, t5, t6};
}

void Finish(BootCode code, const Sums& s, N64Checksum& result) {
  switch (code) {
    case BootCode::k6103:
      result.computedCrc1 = (s.t6 ^ s.t4) + s.t3;
      result.computedCrc2 = (s.t5 ^ s.t2) + s.t1;
      return;
    case BootCode::k6106:
      result.computedCrc1 = s.t6 * s.t4 + s.t3;
      result.computedCrc2 = s.t5 * s.t2 + s.t1;
      return;
    default:
      result.computedCrc1 = s.t6 ^ s.t4 ^ s.t3;
      result.computedCrc2 = s.t5 ^ s.t2 ^ s.t1;
      return;
  }
}

}  // namespace

std::string_view BootCodeName(BootCode code) {
  for (const BootCodeInfo& info : kBootCodes) {
    if (info.code == code) return info.name;
  }
  return "unknown";
}

N64Checksum ComputeN64Checksum(std::span<const std::uint8_t> rom) {
  N64Checksum result;
  if (rom.size() < kHeaderEnd || DetectByteOrder(rom) != RomByteOrder::kBigEndian) {
    result.problem = ChecksumProblem::kNotN64Header;
    return result;
  }
  result.storedCrc1 = LoadBig32(&rom[kCrc1At]);
  result.storedCrc2 = LoadBig32(&rom[kCrc2At]);
  if (rom.size() < kN64ChecksumEnd) {
    result.problem = ChecksumProblem::kTooShort;
    return result;
  }
  // The length check above keeps this range and every word SumWords loads inside the view.
  result.bootCrc = Crc32(rom.subspan(kBootBegin, kDataBegin - kBootBegin));
  const BootCodeInfo* info = FindBootCode(result.bootCrc);
  if (info == nullptr) {
    result.problem = ChecksumProblem::kUnknownBootCode;
    return result;
  }
  result.bootCode = info->code;
  const Sums sums = info->code == BootCode::k6105 ? SumWords<true>(rom.data(), info->seed)
                                                  : SumWords<false>(rom.data(), info->seed);
  Finish(info->code, sums, result);
  return result;
}

void WriteN64Checksum(std::span<std::uint8_t> rom, std::uint32_t crc1, std::uint32_t crc2) {
  if (rom.size() < kHeaderEnd) {
    throw RunError(Fault::kReadBeyondEnd).Sizes(static_cast<std::int64_t>(rom.size()), kHeaderEnd);
  }
  // The pair lies below 0x40, outside both the boot code's CRC and the summed words, so storing it
  // does not change what either yields.
  StoreBig32(&rom[kCrc1At], crc1);
  StoreBig32(&rom[kCrc2At], crc2);
}

}  // namespace pimbrook
