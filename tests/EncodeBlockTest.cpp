// Every format's encoder against its fixtures and the plain encoder.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "PlainEncode.h"
#include "RandomInput.h"
#include "TestSupport.h"

namespace pimbrook::test {
namespace {

// Runs the encoder and decoder of one format, the test's parameter, so that each TEST_P below is
// repeated for the formats in kBlockFormats.
class EncodeBlock : public testing::TestWithParam<BlockFormat> {
 protected:
  // The call is qualified because inside this class the bare name EncodeBlock means the class
  // itself.
  Bytes Encode(const Bytes& input) const { return pimbrook::EncodeBlock(GetParam(), input); }

  // Decodes `block` and checks that it used every byte of it.
  Bytes DecodeWhole(const Bytes& block) const {
    const DecodeOutcome decoded = Outcome(GetParam(), block);
    EXPECT_EQ(decoded.error, kNoFault);
    EXPECT_EQ(decoded.compressedSize, block.size()) << "bytes follow the last token";
    return decoded.bytes;
  }
};

INSTANTIATE_TEST_SUITE_P(Formats, EncodeBlock, testing::ValuesIn(kBlockFormats), FormatParamName);

TEST_P(EncodeBlock, GivesEveryFixtureItsOwnBytes) {
  const BlockFormat format = GetParam();
  const auto fixtures = Fixtures(format);
  if (!fixtures) GTEST_SKIP() << FormatName(format) << " fixture folder absent";
  for (const auto& [name, original, block] : *fixtures) {
    const Bytes input = ReadFile(original);
    const Bytes expected = ReadFile(block);
    EXPECT_TRUE(Encode(input) == expected) << name;
    // The plain encoder that the random inputs below are checked against must hold here too.
    if (input.size() < 100'000) {
      EXPECT_TRUE(plain::Encode(PlainFormat(format), input) == expected) << name;
    }
  }
}

TEST_P(EncodeBlock, RoundTripsShapes) {
  std::mt19937 random(6);
  // The copy starts exactly 4096 bytes back, the farthest a reference reaches, and its 300 bytes
  // are more than one reference can hold.
  const Bytes window = RandomBytes(random, 4096);
  Bytes farCopy = window;
  farCopy.insert(farCopy.end(), window.begin(), window.begin() + 300);
  Bytes afterLiteral{0x07};
  afterLiteral.insert(afterLiteral.end(), 274, 0x41);

  // The run lengths sit on both sides of the length limits. A run starts with a literal, so a run
  // of 18 leaves 17 to copy, the most the short form of Yay0 and Yaz0 holds; 19 leaves 18, the
  // most for MIO0; 274 leaves 273, the most for the long form.
  const std::pair<const char*, Bytes> shapes[] = {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"run of 17", Bytes(17, 0x41)},
      {"run of 18", Bytes(18, 0x41)},
      {"run of 19", Bytes(19, 0x41)},
      {"run of 20", Bytes(20, 0x41)},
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
    // The bound includes 65536, so the incompressible shape is still compared byte for byte; the
    // input of several MiB is only round-tripped.
    if (input.size() <= 1 << 16) {
      EXPECT_TRUE(block == plain::Encode(PlainFormat(GetParam()), input)) << name;
    }
  }
}

// Random inputs of random sizes, for as long as the time allows: each must round trip and give
// exactly the plain encoder's bytes.
TEST_P(EncodeBlock, MatchesThePlainEncoderOnRandomInputs) {
  std::mt19937 random(20261215);
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int cases = 0;
  // At least 20 cases run however slow the machine is, and at most 400 however fast; between the
  // two, the clock decides.
  for (; cases < 400 && (cases < 20 || std::chrono::steady_clock::now() < stop); ++cases) {
    // Case 0 and every tenth after it may reach 40000 bytes, well past the 4096-byte window; the
    // others stay within 3000. Size 0 can come up as well.
    const std::size_t size =
        std::uniform_int_distribution<std::size_t>(0, cases % 10 == 0 ? 40000 : 3000)(random);
    const Bytes input = MixedInput(random, size);
    const Bytes block = Encode(input);
    ASSERT_TRUE(block == plain::Encode(PlainFormat(GetParam()), input))
        << "case " << cases << ", " << size << " bytes";
    ASSERT_TRUE(DecodeWhole(block) == input) << "case " << cases;
  }
  // The number of cases depends on the machine's speed, so it is kept in the test report.
  RecordProperty("cases", cases);
}

Bytes FromText(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(EncodeBlockStreams, WritesTheExactBytes) {
  struct Case {
    const char* name;
    BlockFormat format;
    std::string input;
    Bytes expected;
  };
  const BlockFormat kYay0 = BlockFormat::kYay0, kMio0 = BlockFormat::kMio0,
                    kYaz0 = BlockFormat::kYaz0;
  // Expected bytes are worked out by hand. In "abcbcdef-abcdef" position 9 matches 3 bytes, but
  // position 10 matches 5, so 'a' becomes the tenth literal and 0x3006 copies 3 + 2 = 5 bytes from
  // 7 back. In "abcXabcYabc" the last "abc" is found 4 and 8 bytes back, and 8 is taken, stored as
  // 7. MIO0 adds 3 to N where Yay0 adds 2, so its 0xF000 copies 18. The Yay0 and MIO0 masks are
  // filled up to four bytes; Yaz0 flag bytes are not.
  const Case cases[] = {
      {"Yay0: empty input is a bare header", kYay0, "", MakeRawBlock(0, 16, 16, {})},
      {"Yay0: a match two longer one byte on wins over the match here", kYay0, "abcbcdef-abcdef",
       MakeBlock(15, {0xFF, 0xC0, 0x00, 0x00}, {0x30, 0x06}, FromText("abcbcdef-a"))},
      {"Yay0: the farthest of equally long matches is taken", kYay0, "abcXabcYabc",
       MakeBlock(11, {0xF4, 0x00, 0x00, 0x00}, {0x10, 0x03, 0x10, 0x07}, FromText("abcXY"))},
      {"Yay0: two equal bytes are no match", kYay0, "abab",
       MakeBlock(4, {0xF0, 0, 0, 0}, {}, FromText("abab"))},
      {"Yay0: a long run takes the long form", kYay0, std::string(20, 'z'),
       MakeBlock(20, {0x80, 0, 0, 0}, {0x00, 0x00}, {'z', 19 - 18})},
      {"MIO0: empty input is a bare header", kMio0, "", MakeRawBlock(0, 16, 16, {}, kMio0)},
      {"MIO0: a run of 20 is a literal, 18 and a literal", kMio0, std::string(20, 'z'),
       MakeBlock(20, {0xA0, 0, 0, 0}, {0xF0, 0x00}, FromText("zz"), kMio0)},
      {"MIO0: the farthest of equally long matches is taken", kMio0, "abcXabcYabc",
       MakeBlock(11, {0xF4, 0x00, 0x00, 0x00}, {0x00, 0x03, 0x00, 0x07}, FromText("abcXY"), kMio0)},
      {"Yaz0: empty input is a bare header", kYaz0, "", MakeYaz0Block(0, {})},
      {"Yaz0: from 18 on a third byte holds the length", kYaz0, std::string(19, 'z'),
       MakeYaz0Block(19, {0x80, 'z', 0x00, 0x00, 0x00})},
      {"Yaz0: 17 fits the short form", kYaz0, std::string(18, 'z'),
       MakeYaz0Block(18, {0x80, 'z', 0xF0, 0x00})},
      {"Yaz0: nine literals take two flag bytes", kYaz0, "abcdefghi",
       MakeYaz0Block(9, FromHex("FF 6162636465666768 80 69"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pimbrook::EncodeBlock(c.format, FromText(c.input)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace pimbrook::test
