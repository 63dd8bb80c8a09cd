#include "rom/N64Checksum.h"

#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "base/BigEndian.h"
#include "base/Crc32.h"
#include "base/RunError.h"

namespace pimbrook::test {
namespace {

constexpr std::size_t kBootBegin = 0x40;
constexpr std::size_t kDataBegin = 0x1000;
constexpr std::size_t kLastWordAt = kN64ChecksumEnd - 4;

std::span<const std::uint8_t> BootRegion(const Bytes& rom) {
  return std::span(rom).subspan(kBootBegin, kDataBegin - kBootBegin);
}

// A full-length image: header magic, 64 distinct boot words at 0x750 and zeros elsewhere.
Bytes BlankRom() {
  Bytes rom(kN64ChecksumEnd, 0);
  Place(rom, 0, {0x80, 0x37, 0x12, 0x40});
  for (std::uint32_t j = 0; j < 64; ++j) StoreBig32(&rom[0x750 + 4 * j], (j + 1) * 0x01010101);
  return rom;
}

// The sums by hand. S is the seed, the data zero but for word d at step k of N = 0x40000.
// A zero word leaves t2..t6 as they are (r = 0, t2 > 0) and adds t5 to t1, so
//   t6 = S + d, t4 = S + carry(S + d), t3 = S ^ d, t5 = S + r with r = rotl(d, d & 31),
//   t2 = S ^ r when S > d, else S ^ t6 ^ d,
//   t1 = S + k*S + (t5 ^ d) + (N - k - 1) * t5;
// 6105 adds boot word B[k % 64] = (k % 64 + 1) * 0x01010101 instead of t5:
//   t1 = S + 0x1000 * sum(B) - B[k % 64] + (B[k % 64] ^ d).
// Zero data: CRC1 = S (6106: S*S + S), CRC2 = t1 = S * 0x40001 (6106: + S*S; 6105: S + 0x1000 *
// sum(B)). d = S in the first word carries for seeds of 2^31 and up, rotates by S & 31 and, as
// t2 == d, takes the xor with t6. d = 0x80000001 in the last word rotates its top bit round to
// r = 3; for 6106, the one seed below d, it leaves t2 at zero.
struct SumCase {
  std::string_view name;
  std::uint32_t bootCrc;
  std::size_t wordAt;
  std::uint32_t word;
  std::uint32_t crc1;
  std::uint32_t crc2;
};

constexpr SumCase kSumCases[] = {
    {"6101", 0x6170A4A1, kDataBegin, 0, 0xF8CA4DDC, 0x303A4DDC},
    {"6101", 0x6170A4A1, kDataBegin, 0xF8CA4DDC, 0x095ED665, 0x12367389},
    {"6101", 0x6170A4A1, kLastWordAt, 0x80000001, 0xF8CA4DDD, 0xB03A4DDE},
    {"6102", 0x90BB6CB5, kDataBegin, 0, 0xF8CA4DDC, 0x303A4DDC},
    {"6102", 0x90BB6CB5, kDataBegin, 0xF8CA4DDC, 0x095ED665, 0x12367389},
    {"6102", 0x90BB6CB5, kLastWordAt, 0x80000001, 0xF8CA4DDD, 0xB03A4DDE},
    {"6103", 0x0B050EE0, kDataBegin, 0, 0xA3886759, 0x40EC6759},
    {"6103", 0x0B050EE0, kDataBegin, 0xA3886759, 0xE498A9E8, 0x347BC545},
    {"6103", 0x0B050EE0, kLastWordAt, 0x80000001, 0xA3886758, 0xC0EC6763},
    {"6105", 0x98BC2C86, kDataBegin, 0, 0xDF26F436, 0x61A8F436},
    {"6105", 0x98BC2C86, kDataBegin, 0xDF26F436, 0x616B1C5B, 0x6C5CBDF3},
    {"6105", 0x98BC2C86, kLastWordAt, 0x80000001, 0xDF26F437, 0xE1A8F43B},
    {"6106", 0xACC8580A, kDataBegin, 0, 0x04100F9E, 0x89F80F9E},
    {"6106", 0xACC8580A, kDataBegin, 0x1FEA617A, 0xC84B5C48, 0x98907B0C},
    {"6106", 0xACC8580A, kLastWordAt, 0x80000001, 0xA3FA7119, 0x25D2617C},
};

TEST(N64Checksum, MatchesHandDerivedSums) {
  for (const SumCase& c : kSumCases) {
    SCOPED_TRACE(::testing::Message() << c.name << " word " << std::hex << c.word);
    Bytes rom = BlankRom();
    StoreBig32(&rom[c.wordAt], c.word);
    ForgeBootCrc(rom, c.bootCrc);
    ASSERT_EQ(Crc32(BootRegion(rom)), c.bootCrc);
    const N64Checksum sum = ComputeN64Checksum(rom);
    ASSERT_TRUE(sum.Computed());
    EXPECT_EQ(BootCodeName(sum.bootCode), c.name);
    EXPECT_EQ(sum.bootCrc, c.bootCrc);
    EXPECT_EQ(sum.computedCrc1, c.crc1);
    EXPECT_EQ(sum.computedCrc2, c.crc2);
  }
}

Bytes Rom6102() {
  Bytes rom = BlankRom();
  ForgeBootCrc(rom, 0x90BB6CB5);
  return rom;
}

// Header bytes past the magic, and anything past the covered range, take no part.
TEST(N64Checksum, ReadsOnlyTheBootRegionAndData) {
  const N64Checksum plain = ComputeN64Checksum(Rom6102());
  Bytes rom = Rom6102();
  for (std::size_t at = 4; at < kBootBegin; ++at) rom[at] = 0xA5;
  rom.resize(kN64ChecksumEnd + 8, 0xA5);
  const N64Checksum noisy = ComputeN64Checksum(rom);
  ASSERT_TRUE(noisy.Computed());
  EXPECT_EQ(noisy.bootCode, BootCode::k6102);
  EXPECT_EQ(noisy.computedCrc1, plain.computedCrc1);
  EXPECT_EQ(noisy.computedCrc2, plain.computedCrc2);
  rom[kBootBegin] ^= 1;
  EXPECT_EQ(ComputeN64Checksum(rom).problem, ChecksumProblem::kUnknownBootCode);
}

TEST(N64Checksum, ReportsWhyItCannotSum) {
  Bytes swapped = Rom6102();
  Place(swapped, 0, {0x37, 0x80, 0x40, 0x12});
  Bytes headerOnly = Rom6102();
  headerOnly.resize(0x17);
  Bytes short6102 = Rom6102();
  short6102.resize(kN64ChecksumEnd - 1);
  WriteN64Checksum(short6102, 0xCAFEF00D, 0x0BADBEEF);
  const Bytes empty;
  const Bytes unknown = BlankRom();
  const struct {
    const char* name;
    const Bytes& rom;
    ChecksumProblem problem;
    std::uint32_t bootCrc;
  } cases[] = {
      {"empty", empty, ChecksumProblem::kNotN64Header, 0},
      {"byte-swapped", swapped, ChecksumProblem::kNotN64Header, 0},
      {"ends in header", headerOnly, ChecksumProblem::kNotN64Header, 0},
      {"one byte short", short6102, ChecksumProblem::kTooShort, 0},
      {"unknown boot", unknown, ChecksumProblem::kUnknownBootCode, Crc32(BootRegion(unknown))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const N64Checksum sum = ComputeN64Checksum(c.rom);
    EXPECT_EQ(sum.problem, c.problem);
    EXPECT_FALSE(sum.Computed());
    EXPECT_EQ(sum.bootCode, BootCode::kUnknown);
    EXPECT_EQ(sum.bootCrc, c.bootCrc);
    EXPECT_EQ(sum.computedCrc1, 0u);
    EXPECT_EQ(sum.computedCrc2, 0u);
  }
  // Callers still show what the header holds.
  const N64Checksum shortSum = ComputeN64Checksum(short6102);
  EXPECT_EQ(shortSum.storedCrc1, 0xCAFEF00Du);
  EXPECT_EQ(shortSum.storedCrc2, 0x0BADBEEFu);
}

TEST(N64Checksum, WriteStoresBigEndianAndTouchesNothingElse) {
  Bytes rom = BlankRom();
  std::mt19937 random(7);
  for (std::size_t at = kDataBegin; at < rom.size(); ++at) rom[at] = random() & 0xFF;
  ForgeBootCrc(rom, 0x90BB6CB5);
  WriteN64Checksum(rom, 0x12345678, 0x9ABCDEF0);
  EXPECT_EQ(Bytes(rom.begin() + 0x10, rom.begin() + 0x18),
            (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}));
  const N64Checksum before = ComputeN64Checksum(rom);
  EXPECT_EQ(before.storedCrc1, 0x12345678u);
  EXPECT_EQ(before.storedCrc2, 0x9ABCDEF0u);
  ASSERT_TRUE(before.Computed());
  EXPECT_FALSE(before.Matches());

  const Bytes original = rom;
  WriteN64Checksum(rom, before.computedCrc1, before.computedCrc2);
  const N64Checksum after = ComputeN64Checksum(rom);
  EXPECT_TRUE(after.Matches());
  EXPECT_EQ(after.computedCrc1, before.computedCrc1);
  EXPECT_EQ(after.computedCrc2, before.computedCrc2);
  for (std::size_t at = 0x10; at < 0x18; ++at) rom[at] = original[at];
  EXPECT_TRUE(rom == original);
}

TEST(N64Checksum, WriteRefusesAViewWithoutTheStoredPair) {
  Bytes rom(0x17, 0);
  EXPECT_THROW(WriteN64Checksum(rom, 1, 2), RunError);
}

}  // namespace
}  // namespace pimbrook::test
