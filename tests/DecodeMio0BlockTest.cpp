/*
 * Checks the MIO0 decoder on small handmade blocks whose tokens can be worked out by hand.
 * TokenCases lists valid blocks with their output and the bytes they take up, and ErrorCases lists
 * malformed ones with the flaw expected. The last test feeds both lists to the reach comparison,
 * so a case added to either is covered there too.
 */
#include "formats/mio0/DecodeMio0Block.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace pimbrook::test {
namespace {

constexpr BlockFormat kMio0 = BlockFormat::kMio0;

Bytes Block(std::int32_t size, const Bytes& mask, const Bytes& link, const Bytes& chunk) {
  return MakeBlock(size, mask, link, chunk, kMio0);
}

// `compressedSize` is what the decoder must report as consumed, counted from the block's first
// byte and including the 16-byte header.
struct DecodeCase {
  const char* name;
  Bytes block;
  Bytes expected;
  std::uint64_t compressedSize;
};

std::vector<DecodeCase> TokenCases() {
  Bytes literals4096(4096);
  for (std::size_t i = 0; i < literals4096.size(); ++i)
    literals4096[i] = static_cast<std::uint8_t>(i * 7);
  // 512 mask bytes of 0xFF make 4096 literals, then a 0 bit calls for a reference. Link 0x0FFF has
  // N = 0, so length 3, and distance 0xFFF + 1 = 4096, which reaches back to the very first byte:
  // 4099 bytes in all.
  Bytes farCopy = literals4096;
  farCopy.insert(farCopy.end(), literals4096.begin(), literals4096.begin() + 3);
  Bytes farMask(512, 0xFF);
  farMask.push_back(0x00);
  // Mask 0x80 is one literal and seven references of 3 bytes, so 1 + 7 * 3 = 22 bytes of 0x41. The
  // ninth token, the literal 0x42, needs the second mask byte.
  Bytes ninth(22, 0x41);
  ninth.push_back(0x42);
  const Bytes sevenLinks(14, 0x00);

  return {
      {"worked example", FromHex("4D494F30 00000008 00000014 00000016 C0000000 3001 4142"),
       FromHex("4142 4142 4142 4142"), 24},
      {"size 0", Block(0, {}, {}, {}), {}, 16},
      {"N = 15 copies 18", Block(19, {0x80}, {0xF0, 0x00}, {0x41}), Bytes(19, 0x41), 20},
      {"N = 0 copies 3 and takes no chunk byte", Block(4, {0x80}, {0x00, 0x00}, {0x41, 0x99}),
       Bytes(4, 0x41), 20},
      {"distance 4096", Block(4099, farMask, {0x0F, 0xFF}, literals4096), farCopy,
       16 + 513 + 2 + 4096},
      {"ninth token takes the next mask byte", Block(23, {0x80, 0x80}, sevenLinks, {0x41, 0x42}),
       ninth, 16 + 2 + 14 + 2},
      {"final reference cut at the size", Block(5, {0x80}, {0x40, 0x00}, {0x41}), Bytes(5, 0x41),
       20},
  };
}

TEST(DecodeMio0Block, DecodesTokens) {
  for (const DecodeCase& c : TokenCases()) {
    const DecodeOutcome got = Outcome(kMio0, c.block);
    EXPECT_EQ(got, (DecodeOutcome{kNoFault, c.expected, c.compressedSize})) << c.name;
  }
}

std::vector<ErrorCase> ErrorCases() {
  // The block starts at 0x40 with a reference of distance 1. Bytes precede it in the image, but
  // none in its own output, and only the output counts.
  Bytes atOffset(0x40, 0);
  Place(atOffset, 0x40, Block(3, {0x00}, {0x00, 0x00}, {}));
  using enum Flaw;
  using enum BlockPart;

  return {
      {"reference before the start", atOffset, 0x40, {kReferenceBeforeStart, kLinkStream}},
      {"reference before the start, wide path",
       Block(9000, Bytes(64, 0), Bytes(1024, 0x10), {}),
       0,
       {kReferenceBeforeStart, kLinkStream}},
      // Without a long form a link yields at most 18 bytes, so this is refused up front.
      {"more than the links can give",
       Block(40, {0x00}, {0xF0, 0x00, 0xF0, 0x00}, {}),
       0,
       {kTooShortForSize, kStreams}},
  };
}

TEST(DecodeMio0Block, RefusesMalformedBlocks) {
  ExpectMessages(kMio0, ErrorCases());
}

TEST(DecodeMio0Block, SliceCutAtReachActsAsTheWholeImage) {
  std::vector<ErrorCase> cases = ErrorCases();
  // Valid blocks join as cases that expect no fault, so cutting at the reach is checked for
  // success as well as for refusal.
  for (DecodeCase& c : TokenCases()) cases.push_back({c.name, c.block, 0, kNoFault});
  ExpectReachActsAsWholeImage(kMio0, cases);
}

}  // namespace
}  // namespace pimbrook::test
