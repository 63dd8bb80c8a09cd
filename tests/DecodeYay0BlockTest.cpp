/*
 * Checks the Yay0 decoder on hand-built blocks, on malformed blocks with the flaw and block part
 * each must report, and on random token streams written by the plain encoder. TokenCases and
 * ErrorCases build the tables, and both also feed the test that decodes from a cut slice, so a row
 * added to either is tried there too.
 */
#include "formats/BlockFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "PlainEncode.h"
#include "RandomInput.h"
#include "TestSupport.h"
#include "base/RunError.h"

namespace pimbrook::test {
namespace {

Bytes Decode(const Bytes& rom, std::uint64_t offset = 0) {
  ByteBuffer out;
  DecodedBlock block = DecodeBlockAt(BlockFormat::kYay0, rom, offset, out);
  return Bytes(block.bytes.begin(), block.bytes.end());
}

Bytes Repeat(std::uint8_t byte, std::size_t count) {
  return Bytes(count, byte);
}

struct DecodeCase {
  const char* name;
  Bytes block;
  Bytes expected;
};

std::vector<DecodeCase> TokenCases() {
  Bytes literals4096 = Repeat(0, 4096);
  for (std::size_t i = 0; i < literals4096.size(); ++i)
    literals4096[i] = static_cast<std::uint8_t>(i * 7);
  Bytes farCopy = literals4096;
  farCopy.insert(farCopy.end(), literals4096.begin(), literals4096.begin() + 3);
  Bytes farMask = Repeat(0xFF, 512);
  farMask.push_back(0x00);

  // A mask bit of 1 is a literal, 0 a reference. A link word holds N in its top four bits and the
  // distance less one below: 0x1FFF copies 1 + 2 = 3 bytes from 4096 back. N = 0 reads the length
  // from the chunk stream, so 0xFF gives 255 + 18 = 273, or 274 with the literal before it. In the
  // last row 0x4000 asks for 6 bytes after one literal, but size 5 leaves room for 4.
  return {
      {"worked example", WorkedExampleBlock(), {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42}},
      {"size 0", MakeBlock(0, {}, {}, {}), {}},
      {"long form, length byte 0xFF", MakeBlock(274, {0x80}, {0x00, 0x00}, {0x41, 0xFF}),
       Repeat(0x41, 274)},
      {"N = 15 copies 17", MakeBlock(18, {0x80}, {0xF0, 0x00}, {0x41}), Repeat(0x41, 18)},
      {"distance 1 repeats the last byte", MakeBlock(4, {0x80}, {0x10, 0x00}, {0x41}),
       Repeat(0x41, 4)},
      {"distance 4096", MakeBlock(4099, farMask, {0x1F, 0xFF}, literals4096), farCopy},
      {"ninth token takes the next mask byte",
       MakeBlock(
           23, {0x80, 0x80},
           {0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00},
           {0x41, 0x42}),
       [] {
         // One literal and seven references of 3 bytes use up the first mask byte, 1 + 21 = 22
         // bytes; the next mask byte makes 0x42 a literal.
         Bytes b = Repeat(0x41, 22);
         b.push_back(0x42);
         return b;
       }()},
      {"final reference cut at the size", MakeBlock(5, {0x80}, {0x40, 0x00}, {0x41}),
       Repeat(0x41, 5)},
  };
}

TEST(DecodeYay0Block, DecodesTokens) {
  for (const DecodeCase& c : TokenCases()) EXPECT_EQ(Decode(c.block), c.expected) << c.name;
}

std::vector<ErrorCase> ErrorCases() {
  using enum Flaw;
  using enum BlockPart;
  Bytes atOffset = Repeat(0, 0x40);
  Place(atOffset, 0x40, MakeBlock(3, {0x00}, {0x10, 0x00}, {}));
  // The first link, 0x1010, reaches 17 bytes back while the output is still empty.
  Bytes fastPathBadDistance = MakeBlock(9000, Repeat(0, 8), Repeat(0x10, 200), Repeat(0, 64));
  // Literal runs that span many mask words, cut short by the chunk or the mask stream.
  Bytes chunkOutInRun = MakeBlock(700, Repeat(0xFF, 125), {0x10, 0x00}, Repeat(0x41, 500));
  // 100 mask bytes cover 800 literals, so 200 of the 1000 bytes have no mask bit, though the chunk
  // stream could supply them.
  Bytes maskOutAfterRun = MakeBlock(1000, Repeat(0xFF, 100), {0x10, 0x00}, Repeat(0x41, 1000));

  return {
      {"reference before the start", atOffset, 0x40, {kReferenceBeforeStart, kLinkStream}},
      {"reference before the start, wide path",
       fastPathBadDistance,
       0,
       {kReferenceBeforeStart, kLinkStream}},
      {"empty mask stream", MakeBlock(1, {}, {}, {0x41}), 0, {kTooShortForSize, kStreams}},
      {"chunk stream runs out within a long literal run",
       chunkOutInRun,
       0,
       {kStreamTooShort, kChunkStream}},
      {"mask stream runs out after a long literal run",
       maskOutAfterRun,
       0,
       {kStreamTooShort, kMaskStream}},
  };
}

TEST(DecodeYay0Block, RefusesMalformedBlocks) {
  ExpectMessages(BlockFormat::kYay0, ErrorCases());
}

TEST(DecodeYay0Block, SliceCutAtReachActsAsTheWholeImage) {
  std::vector<ErrorCase> cases = ErrorCases();
  for (DecodeCase& c : TokenCases()) cases.push_back({c.name, c.block, 0, kNoFault});
  ExpectReachActsAsWholeImage(BlockFormat::kYay0, cases);
}

// Mostly references, then mostly literals in runs across mask words, then literals only.
TEST(DecodeYay0Block, RandomTokenStreamsDecodeExactly) {
  std::mt19937 rng(20261215);
  for (unsigned literalPercent : {33, 97, 100}) {
    for (std::size_t tokens : {1, 7, 33, 500, 5000, 40000}) {
      const TokenStream stream = RandomTokens(rng, tokens, 273, literalPercent);
      const Bytes block =
          plain::WriteTokens(plain::Format::kYay0, stream.tokens, stream.output.size());
      EXPECT_EQ(Decode(block), stream.output)
          << tokens << " tokens, " << literalPercent << "% literals";
    }
  }
}

TEST(DecodeYay0Block, ReportsTheBytesTheBlockUses) {
  Bytes rom = WorkedExampleBlock();
  // The filler stands for whatever follows a block in a ROM; the size reported must stop at the
  // block's own 24 bytes.
  rom.resize(rom.size() + 40, 0xEE);
  ByteBuffer out;
  EXPECT_EQ(DecodeBlockAt(BlockFormat::kYay0, rom, 0, out).compressedSize, 24u);
}

}  // namespace
}  // namespace pimbrook::test
