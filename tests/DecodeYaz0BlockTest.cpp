/*
 * Checks the Yaz0 decoder, whose flag bytes, literals and references share one stream of groups.
 * As with the other formats, a table of good blocks and one of malformed blocks get a test each
 * and are then run together through slices. Two further tests aim at copying literal groups in
 * bulk: one shortens encoded blocks near their end, the other calls the portable copy, and the
 * wide one where there is one, and holds them to the same count and output.
 */
#include "formats/yaz0/DecodeYaz0Block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "RandomInput.h"
#include "TestSupport.h"
#include "formats/BlockFormat.h"
#include "formats/yaz0/Yaz0LiteralGroups.h"

namespace pimbrook::test {
namespace {

constexpr BlockFormat kYaz0 = BlockFormat::kYaz0;

struct DecodeCase {
  const char* name;
  Bytes block;
  Bytes expected;
  std::uint64_t compressedSize;
};

// 4096 literals in whole groups, then a group with one reference 4096 back.
Bytes FarCopyGroups() {
  Bytes groups;
  for (std::size_t i = 0; i < 4096; ++i) {
    // A flag byte of 0xFF goes before each eight literals, so the 4096 literals take 512 * 9 =
    // 4608 bytes.
    if (i % 8 == 0) groups.push_back(0xFF);
    groups.push_back(static_cast<std::uint8_t>(i * 7));
  }
  for (std::uint8_t b : {0x00, 0x1F, 0xFF}) groups.push_back(b);
  return groups;
}

Bytes FarCopyOutput() {
  Bytes out;
  // Must stay the same pattern as in FarCopyGroups, or the case compares unrelated bytes.
  for (std::size_t i = 0; i < 4096; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  out.insert(out.end(), out.begin(), out.begin() + 3);
  return out;
}

std::vector<DecodeCase> TokenCases() {
  // Flag byte 0xC0 marks two literals and then a reference. In 0x4001 N is 4, which copies 4 + 2 =
  // 6 bytes, and the distance is 1 + 1 = 2. The stream takes 5 bytes after the 16 of the header,
  // hence 21.
  const Bytes worked = FromHex("59617A30 00000008 00000000 00000000 C0 41 42 4001");
  Bytes reserved = worked;
  std::fill(reserved.begin() + 8, reserved.begin() + 16, 0xA5);
  Bytes ninth(22, 0x41);
  ninth.push_back(0x42);
  const Bytes ninthGroups = FromHex("80 41  1000 1000 1000 1000 1000 1000 1000  80 42");
  // The two 0xEE bytes lie after a full group that already reaches the size. A decoder that
  // fetched the next flag byte too early would count one of them and give 26 instead of 25.
  Bytes wholeGroup = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE};

  return {
      {"worked example", worked, FromHex("4142 4142 4142 4142"), 21},
      {"reserved bytes play no part", reserved, FromHex("4142 4142 4142 4142"), 21},
      {"size 0 reads no group", MakeYaz0Block(0, {0x00, 0x10}), {}, 16},
      {"third byte 0xFF copies 273", MakeYaz0Block(274, {0x80, 0x41, 0x00, 0x00, 0xFF}),
       Bytes(274, 0x41), 21},
      {"third byte 0 copies 18", MakeYaz0Block(19, {0x80, 0x41, 0x00, 0x00, 0x00}), Bytes(19, 0x41),
       21},
      {"N = 15 copies 17", MakeYaz0Block(18, {0x80, 0x41, 0xF0, 0x00}), Bytes(18, 0x41), 20},
      {"distance 4096", MakeYaz0Block(4099, FarCopyGroups()), FarCopyOutput(), 16 + 512 * 9 + 3},
      {"ninth token takes the next flag byte", MakeYaz0Block(23, ninthGroups), ninth, 16 + 18},
      {"a full last group is not followed by a flag byte",
       MakeYaz0Block(8, wholeGroup),
       {1, 2, 3, 4, 5, 6, 7, 8},
       25},
      {"final reference cut at the size", MakeYaz0Block(5, {0x80, 0x41, 0x50, 0x00}),
       Bytes(5, 0x41), 20},
  };
}

TEST(DecodeYaz0Block, DecodesTokens) {
  for (const DecodeCase& c : TokenCases()) {
    EXPECT_EQ(Outcome(kYaz0, c.block), (DecodeOutcome{kNoFault, c.expected, c.compressedSize}))
        << c.name;
  }
}

std::vector<ErrorCase> ErrorCases() {
  Bytes sizeCut = MakeYaz0Block(1, {});
  // Leaves the four size bytes one short; the field ends at byte 8.
  sizeCut.resize(7);
  Bytes negativeSizeOnly = MakeYaz0Block(-1, {});
  negativeSizeOnly.resize(8);
  Bytes reservedCut = MakeYaz0Block(0, {});
  // Size 0 needs no group, but the header must still be whole, so 12 of its 16 bytes are not
  // enough.
  reservedCut.resize(12);
  Bytes atOffset(0x40, 0);
  Place(atOffset, 0x40, MakeYaz0Block(3, {0x00, 0x10, 0x00}));
  // The first flag byte, 0x00, makes 0x1020 a reference 33 back into empty output. The 120 bytes
  // could hold four groups of eight three-byte references and six more, 38 * 273 = 10374 bytes, so
  // size 9000 is not refused up front.
  Bytes wideBadDistance;
  for (int g = 0; g < 40; ++g) {
    for (std::uint8_t b : {0x00, 0x10, 0x20}) wideBadDistance.push_back(b);
  }
  using enum Flaw;
  using enum BlockPart;

  // An empty stream, or one far too small for the size, is kTooShortForSize. One that could have
  // been long enough but ends inside a group or before the next flag byte is kStreamTooShort.
  return {
      {"size field cut short", sizeCut, 0, {kPastEnd, kSize}},
      {"negative size, before the rest of the header", negativeSizeOnly, 0, {kBelowRange, kSize}},
      {"reserved bytes cut short", reservedCut, 0, {kPastEnd, kHeader}},
      {"reference before the start", atOffset, 0x40, {kReferenceBeforeStart, kGroupStream}},
      {"reference before the start, wide path",
       MakeYaz0Block(9000, wideBadDistance),
       0,
       {kReferenceBeforeStart, kGroupStream}},
      {"literal missing", MakeYaz0Block(5, {0xFF, 0x41}), 0, {kStreamTooShort, kGroupStream}},
      {"reference cut after its first byte",
       MakeYaz0Block(4, {0x80, 0x41, 0x10}),
       0,
       {kStreamTooShort, kGroupStream}},
      {"third byte missing",
       MakeYaz0Block(20, {0x80, 0x41, 0x00, 0x00}),
       0,
       {kStreamTooShort, kGroupStream}},
      {"flag byte missing",
       MakeYaz0Block(9, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}),
       0,
       {kStreamTooShort, kGroupStream}},
      {"no stream at all", MakeYaz0Block(1, {}), 0, {kTooShortForSize, kGroupStream}},
      {"huge size over a few bytes",
       MakeYaz0Block(0x7FFFFFFF, {0x00, 0x00, 0x00}),
       0,
       {kTooShortForSize, kGroupStream}},
  };
}

TEST(DecodeYaz0Block, RefusesMalformedBlocks) {
  ExpectMessages(kYaz0, ErrorCases());
}

TEST(DecodeYaz0Block, SliceCutAtReachActsAsTheWholeImage) {
  std::vector<ErrorCase> cases = ErrorCases();
  for (DecodeCase& c : TokenCases()) cases.push_back({c.name, c.block, 0, kNoFault});
  ExpectReachActsAsWholeImage(kYaz0, cases);
}

// Blocks of literals only, whose last groups are copied by the careful path or by whole groups
// near the ends, decode exactly; cut short anywhere near the end, they are refused alike.
TEST(DecodeYaz0Block, LiteralGroupsNearTheEnds) {
  std::mt19937 random(9);
  const FaultSeen shortStream(Flaw::kStreamTooShort, BlockPart::kGroupStream);
  for (std::size_t size : {1, 7, 8, 9, 64, 65, 300, 344, 345, 346, 700, 5000}) {
    const Bytes input = RandomBytes(random, size);
    const Bytes block = EncodeBlock(kYaz0, input);
    EXPECT_EQ(Outcome(kYaz0, block), (DecodeOutcome{kNoFault, input, block.size()})) << size;
    // Cuts stop at `size` so that part of the stream is left. For size 1 the stream is a flag byte
    // and one literal; cutting both would leave no stream, which is reported as kTooShortForSize
    // instead.
    for (std::size_t cut = 1; cut <= std::min<std::size_t>(size, 20); ++cut) {
      const Bytes shorter(block.begin(), block.end() - static_cast<std::ptrdiff_t>(cut));
      EXPECT_EQ(Outcome(kYaz0, shorter).error, shortStream) << size << " less " << cut;
    }
  }
}

// Each copy of literal groups this processor runs stops before the step holding the first other
// group, and writes nothing past the groups it took.
TEST(DecodeYaz0Block, LiteralGroupCopiesStopAtOtherGroups) {
  std::vector<yaz0::LiteralGroupsCopy> copies = {yaz0::CopyLiteralGroupsPortable};
  // The wide copy joins only when the call returns one; otherwise the portable copy is tested
  // alone.
  if (const yaz0::LiteralGroupsCopy wide = yaz0::WideLiteralGroupsCopy()) copies.push_back(wide);
  constexpr std::size_t kGroups = 40;
  Bytes groups, literals;
  for (std::size_t i = 0; i < 8 * kGroups; ++i) {
    if (i % 8 == 0) groups.push_back(0xFF);
    literals.push_back(static_cast<std::uint8_t>(i * 13 + 5));
    groups.push_back(literals.back());
  }
  groups.resize(groups.size() + 80, 0xFF);
  for (const yaz0::LiteralGroupsCopy copy : copies) {
    for (std::size_t other = 1; other <= 34; ++other) {
      for (std::size_t most :
           {std::size_t{7}, std::size_t{8}, std::size_t{16}, std::size_t{31}, kGroups}) {
        Bytes stream = groups;
        // Changes the flag byte of group `other`. 0x7F clears just its first bit, so one reference
        // is enough to make the group count as other. Counting starts at 1, so group 0 is a
        // literal group in each round.
        stream[yaz0::kLiteralGroupBytes * other] = 0x7F;
        // The fill and the 64 spare bytes make a write beyond the groups taken visible.
        Bytes out(8 * kGroups + 64, 0xCC);
        const std::size_t took = copy(stream.data(), out.data(), most);
        // Groups are taken eight at a time, and a step also needs the flag byte after it to be
        // 0xFF. With `other` = 8 the groups 0 to 7 are all literals, yet 0 are taken; with 9 it is
        // 8. A limit of 31 allows 31 / 8 * 8 = 24.
        const std::size_t want = std::min(most / 8 * 8, (other - 1) / 8 * 8);
        // Must hold before the next checks, which use `took` to find their ranges.
        ASSERT_EQ(took, want) << "other group " << other << ", at most " << most;
        EXPECT_TRUE(std::equal(literals.begin(), literals.begin() + 8 * took, out.begin()));
        EXPECT_EQ(std::count(out.begin() + 8 * took, out.end(), 0xCC),
                  out.end() - out.begin() - 8 * took);
      }
    }
  }
}

}  // namespace
}  // namespace pimbrook::test
