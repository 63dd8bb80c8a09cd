/*
 * Checks the Yay0 encoder, called directly and not through the general block call. Its output is
 * compared with fixture files, with streams written out by hand, and with a plain encoder that
 * serves as the oracle. Where the expected bytes are not spelled out, the block is also decoded
 * again and must give back the input without leaving bytes unused. The oracle is itself held to
 * the smaller fixtures, which is what gives the random comparison its weight.
 */
#include "formats/EncodeYay0.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <span>
#include <string>

#include "PlainCodec.h"
#include "RandomInput.h"
#include "TestSupport.h"
#include "formats/DecodeYay0Block.h"

namespace pimbrook::test {
namespace {

Bytes Encode(const Bytes& input) {
  return EncodeYay0(input);
}

Bytes FromText(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Decodes `block` and checks that it used every byte of it.
Bytes DecodeWhole(const Bytes& block) {
  ByteBuffer out;
  const DecodedBlock decoded = DecodeYay0Block(block, 0, out);
  EXPECT_EQ(decoded.compressedSize, block.size()) << "bytes follow the last chunk byte";
  // The copy is made before `out` goes, so callers may keep the result.
  return Bytes(decoded.bytes.begin(), decoded.bytes.end());
}

namespace oracle {

// The namespace keeps this apart from the Encode above, so both can be called with the same input.
Bytes Encode(const Bytes& in) {
  return PlainEncode(BlockFormat::kYay0, in);
}

}  // namespace oracle

TEST(EncodeYay0, GivesEveryFixtureItsOwnBytes) {
  auto fixtures = FixturesDir();
  if (!fixtures) GTEST_SKIP() << "Yay0 fixture folder absent";
  const std::vector<std::string> names = FixturePairs(*fixtures);
  // A folder that exists must hold at least one pair; only a missing one is a reason to skip.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const Bytes input = ReadFile(*fixtures / name);
    const Bytes expected = ReadFile(*fixtures / (name + ".Yay0"));
    EXPECT_TRUE(Encode(input) == expected) << name;
    // The oracle that the random inputs below are checked against must hold here too.
    if (input.size() < 100'000) {
      EXPECT_TRUE(oracle::Encode(input) == expected) << name;
    }
  }
}

TEST(EncodeYay0, WritesTheExactStreams) {
  struct Case {
    const char* name;
    std::string input;
    Bytes expected;
  };
  // Each mask fills a whole four-byte word, but the empty input gets none, so both offsets are 16.
  // For "abab" the repeat is only 2 bytes long, below the shortest copy of 3, so four literals
  // give mask 0xF0. Twenty equal bytes are one literal and a copy of 19, stored as link 0x0000 and
  // the chunk byte 19 - 18 = 1.
  const Case cases[] = {
      {"empty input is a bare header", "", MakeRawBlock(0, 16, 16, {})},
      {"a match two longer one byte on wins over the match here", "abcbcdef-abcdef",
       MakeBlock(15, {0xFF, 0xC0, 0x00, 0x00}, {0x30, 0x06}, FromText("abcbcdef-a"))},
      {"the farthest of equally long matches is taken", "abcXabcYabc",
       MakeBlock(11, {0xF4, 0x00, 0x00, 0x00}, {0x10, 0x03, 0x10, 0x07}, FromText("abcXY"))},
      {"two equal bytes are no match", "abab", MakeBlock(4, {0xF0, 0, 0, 0}, {}, FromText("abab"))},
      {"a long run takes the long form", std::string(20, 'z'),
       MakeBlock(20, {0x80, 0, 0, 0}, {0x00, 0x00}, {'z', 19 - 18})},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(FromText(c.input)), c.expected) << c.name;
}

TEST(EncodeYay0, RoundTripsShapes) {
  std::mt19937 random(6);
  const Bytes window = RandomBytes(random, 4096);
  Bytes farCopy = window;
  farCopy.insert(farCopy.end(), window.begin(), window.begin() + 300);
  Bytes afterLiteral{0x07};
  afterLiteral.insert(afterLiteral.end(), 274, 0x41);

  // The elements are built in order from one generator, so moving the two random shapes changes
  // their bytes.
  const std::pair<const char*, Bytes> shapes[] = {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"run of 17", Bytes(17, 0x41)},
      {"run of 18", Bytes(18, 0x41)},
      {"run of 273", Bytes(273, 0x41)},
      {"run of 274", Bytes(274, 0x41)},
      {"run of 274 after a literal", afterLiteral},
      {"copy from distance 4096", farCopy},
      {"incompressible", RandomBytes(random, 1 << 16)},
      {"several MiB", MixedInput(random, 5 << 20)},
  };
  for (const auto& [name, input] : shapes) {
    const Bytes block = Encode(input);
    EXPECT_TRUE(DecodeWhole(block) == input) << name;
    // Inputs of up to 65536 bytes must also equal the oracle's block; the larger one only has to
    // round trip.
    if (input.size() <= 1 << 16) {
      EXPECT_TRUE(block == oracle::Encode(input)) << name;
    }
  }
}

// Random inputs of random sizes, for as long as the time allows: each must round trip and give
// exactly the oracle's bytes.
TEST(EncodeYay0, MatchesTheOracleOnRandomInputs) {
  std::mt19937 random(20261215);
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int cases = 0;
  for (; cases < 400 && (cases < 20 || std::chrono::steady_clock::now() < stop); ++cases) {
    // Each tenth case, starting with the first, may reach 40000 bytes, well beyond the 4096 a
    // reference can look back. The others stay at 3000 or below, and a size of 0 is possible.
    const std::size_t size =
        std::uniform_int_distribution<std::size_t>(0, cases % 10 == 0 ? 40000 : 3000)(random);
    const Bytes input = MixedInput(random, size);
    const Bytes block = Encode(input);
    ASSERT_TRUE(block == oracle::Encode(input)) << "case " << cases << ", " << size << " bytes";
    // Equal blocks do not prove that the shared result decodes, so the round trip is checked on
    // its own.
    ASSERT_TRUE(DecodeWhole(block) == input) << "case " << cases;
  }
  // Reached only when no case failed, because an ASSERT leaves the function.
  RecordProperty("cases", cases);
}

}  // namespace
}  // namespace pimbrook::test
