// What every format's decoder promises, checked alike for each.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "PlainDecode.h"
#include "PlainEncode.h"
#include "RandomInput.h"
#include "TestSupport.h"
#include "base/RunError.h"
#include "formats/BlockFormat.h"

namespace pimbrook::test {
namespace {

class DecodeBlock : public testing::TestWithParam<BlockFormat> {};

// What the plain decoder gives, with any fault as a corrupt block.
DecodeOutcome PlainOutcome(BlockFormat format, const Bytes& block) {
  plain::Decoded decoded = plain::Decode(PlainFormat(format), block, 0);
  if (decoded.fault != plain::Fault::kNone) return {Fault::kCorruptBlock, {}, 0};
  return {kNoFault, std::move(decoded.bytes), decoded.consumed};
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeBlock, testing::ValuesIn(kBlockFormats), FormatParamName);

// Each block also sits in an image between other bytes, and is read there through its reach.
TEST_P(DecodeBlock, FixturesDecodeToTheirOriginals) {
  const BlockFormat format = GetParam();
  const auto fixtures = Fixtures(format);
  if (!fixtures) GTEST_SKIP() << FormatName(format) << " fixture folder absent";
  for (const auto& [name, original, blockFile] : *fixtures) {
    const Bytes block = ReadFile(blockFile);
    const DecodeOutcome want{kNoFault, ReadFile(original), block.size()};
    EXPECT_TRUE(Outcome(format, block) == want) << name;
    // The plain decoder that the damaged blocks below are held against must hold here too.
    EXPECT_TRUE(PlainOutcome(format, block) == want) << name << ", plain decoder";
    Bytes rom(0x100, 0xA5);
    Place(rom, rom.size(), block);
    rom.resize(rom.size() + 0x100, 0xA5);
    EXPECT_TRUE(OutcomeThroughReach(format, rom, 0x100) == want) << name << " in an image";
  }
}

TEST_P(DecodeBlock, RandomTokenStreamsDecodeExactly) {
  const BlockFormat format = GetParam();
  std::mt19937 random(20261215);
  for (std::size_t count : {1, 7, 33, 500, 5000, 40000}) {
    const TokenStream stream =
        RandomTokens(random, count, plain::Facts(PlainFormat(format)).maxMatch);
    const Bytes block =
        plain::WriteTokens(PlainFormat(format), stream.tokens, stream.output.size());
    EXPECT_TRUE(Outcome(format, block) == (DecodeOutcome{kNoFault, stream.output, block.size()}))
        << count << " tokens";
  }
}

// `lead` literals, `count` times one reference, then `trail` literals.
TokenStream RepeatedReference(std::size_t lead, std::size_t count, plain::Token reference,
                              std::size_t trail) {
  TokenStream stream;
  Bytes& out = stream.output;
  for (std::size_t i = 0; i < lead + count + trail; ++i) {
    if (i < lead || i >= lead + count) {
      out.push_back(static_cast<std::uint8_t>(i * 37 + 1));
      stream.tokens.push_back({0, 0, out.back()});
      continue;
    }
    for (std::uint32_t k = 0; k < reference.length; ++k)
      out.push_back(out[out.size() - reference.distance]);
    stream.tokens.push_back(reference);
  }
  return stream;
}

// A run of one reference repeated may be taken as one copy: runs that start, fill and leave mask
// words, overlap their source or not, and end just before the output does.
TEST_P(DecodeBlock, RepeatedReferencesDecodeExactly) {
  const BlockFormat format = GetParam();
  for (std::size_t lead : {64, 69, 95}) {
    for (std::size_t count : {31, 32, 33, 70, 200}) {
      for (std::uint32_t distance : {1, 3, 20, 64}) {
        for (const std::size_t trail : {0, 1, 40}) {
          for (std::uint32_t length : {3u, 18u}) {
            const TokenStream stream = RepeatedReference(lead, count, {length, distance, 0}, trail);
            const Bytes block =
                plain::WriteTokens(PlainFormat(format), stream.tokens, stream.output.size());
            EXPECT_TRUE(Outcome(format, block) ==
                        (DecodeOutcome{kNoFault, stream.output, block.size()}))
                << lead << " literals, " << count << " x " << length << " at " << distance << ", "
                << trail << " literals";
          }
        }
      }
    }
  }
}

// Tiny blocks are decoded with exact copies, as no token there has room behind it: a block's last
// reference at every short distance, with lengths about each copy width, as the last token or
// just before a final literal.
TEST_P(DecodeBlock, ShortBlocksEndingInAReferenceDecodeExactly) {
  const BlockFormat format = GetParam();
  const std::uint32_t maxMatch = plain::Facts(PlainFormat(format)).maxMatch;
  for (std::size_t lead : {1, 2, 3, 5, 8, 13, 17}) {
    for (std::uint32_t distance = 1; distance <= lead; ++distance) {
      for (std::uint32_t length : {3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 100u, maxMatch}) {
        for (const std::size_t trail : {0, 1}) {
          const std::uint32_t taken = std::min(length, maxMatch);
          const TokenStream stream = RepeatedReference(lead, 1, {taken, distance, 0}, trail);
          const Bytes block =
              plain::WriteTokens(PlainFormat(format), stream.tokens, stream.output.size());
          EXPECT_TRUE(Outcome(format, block) ==
                      (DecodeOutcome{kNoFault, stream.output, block.size()}))
              << lead << " literals, " << taken << " at " << distance << ", " << trail
              << " literals";
        }
      }
    }
  }
}

// Cut short or with bytes changed, a block decodes to what the plain decoder makes of it or is
// refused as corrupt where the plain decoder fails, and reading it through its reach gives the
// same.
TEST_P(DecodeBlock, DamagedBlocksFailCleanly) {
  const BlockFormat format = GetParam();
  std::mt19937 random(7);
  const TokenStream stream = RandomTokens(random, 3000, plain::Facts(PlainFormat(format)).maxMatch);
  const Bytes block = plain::WriteTokens(PlainFormat(format), stream.tokens, stream.output.size());
  std::vector<Bytes> damaged;
  for (std::size_t cut = 0; cut < block.size(); cut += 1 + cut / 16) {
    damaged.emplace_back(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  for (int i = 0; i < 300; ++i) {
    Bytes changed = block;
    for (int k = 0; k < 1 + i % 4; ++k) {
      changed[random() % (i % 3 == 0 ? 24 : changed.size())] = static_cast<std::uint8_t>(random());
    }
    damaged.push_back(std::move(changed));
  }
  for (const Bytes& bytes : damaged) {
    Bytes rom = bytes;
    rom.resize(rom.size() + 64, 0x5A);
    const DecodeOutcome whole = Outcome(format, rom);
    ASSERT_TRUE(whole.error == kNoFault || whole.error.code == Fault::kCorruptBlock)
        << testing::PrintToString(whole.error);
    const DecodeOutcome plainly = PlainOutcome(format, rom);
    ASSERT_EQ(whole.error == kNoFault, plainly.error == kNoFault)
        << testing::PrintToString(whole.error);
    if (whole.error == kNoFault) {
      ASSERT_TRUE(whole == plainly) << bytes.size() << " bytes";
    }
    ASSERT_TRUE(OutcomeThroughReach(format, rom) == whole) << bytes.size() << " bytes";
  }
}

// Each format's whole-image entry point finds the block at its offset and reads only from there.
TEST(DecodeBlockInImage, FindsTheBlockAtItsOffset) {
  const Bytes input = FromHex("0102030405 0102030405 0102030405 06");
  for (BlockFormat format : kBlockFormats) {
    auto decode = [format](std::span<const std::uint8_t> rom, std::uint64_t offset,
                           ByteBuffer& out) { return DecodeBlockAt(format, rom, offset, out); };
    Bytes rom(0x20, 0xA5);
    Place(rom, 0x20, EncodeBlock(format, input));
    rom.resize(rom.size() + 8, 0xA5);
    ByteBuffer out;
    const DecodedBlock block = decode(rom, 0x20, out);
    EXPECT_EQ(Bytes(block.bytes.begin(), block.bytes.end()), input) << FormatName(format);
    EXPECT_THROW(decode(rom, rom.size() + 1, out), RunError) << FormatName(format);
    rom.resize(0x20 + 8);
    try {
      decode(rom, 0x20, out);
      ADD_FAILURE() << FormatName(format) << ": a block cut inside its header decoded";
    } catch (const RunError& error) {
      EXPECT_EQ(error.Code(), Fault::kCorruptBlock) << FormatName(format);
      EXPECT_EQ(error.Flaw(), Flaw::kPastEnd) << FormatName(format);
      EXPECT_EQ(error.Format(), FormatName(format));
      EXPECT_EQ(error.Block(), 0x20u);
    }
  }
}

}  // namespace
}  // namespace pimbrook::test
