// The smallest encoder against the plain shortest path, the decoders and the matching encoder.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "PlainDecode.h"
#include "PlainEncode.h"
#include "RandomInput.h"
#include "TestSupport.h"
#include "formats/EncoderContext.h"

namespace pimbrook::test {
namespace {

class SmallestEncode : public testing::TestWithParam<BlockFormat> {
 protected:
  // Encodes `input` both ways and checks what holds for every input: the smallest block decodes
  // back with the engine's decoder, using every byte, and with the plain one, and is never longer
  // than the matching encoder's.
  Bytes Smallest(const Bytes& input, const std::string& name) {
    const BlockFormat format = GetParam();
    const Bytes block = EncodeBlock(format, input, context_, EncodeParse::kSmallest);
    const DecodeOutcome decoded = Outcome(format, block);
    EXPECT_EQ(decoded.error, kNoFault) << name;
    EXPECT_EQ(decoded.compressedSize, block.size()) << name << ": bytes follow the last token";
    EXPECT_TRUE(decoded.bytes == input) << name;
    EXPECT_TRUE(plain::Decode(PlainFormat(format), block, 0).bytes == input) << name;
    EXPECT_LE(block.size(), EncodeBlock(format, input, context_).size()) << name;
    return block;
  }

  std::size_t PlainSmallestSize(const Bytes& input) const {
    return plain::EncodeSmallest(PlainFormat(GetParam()), input).size();
  }

  EncoderContext context_;
};

INSTANTIATE_TEST_SUITE_P(Formats, SmallestEncode, testing::ValuesIn(kBlockFormats),
                         FormatParamName);

Bytes Periodic(std::size_t period, std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(0x30 + i % period);
  return bytes;
}

Bytes FromText(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// Long copies, where the pass takes the longest references without weighing them: lengths around
// the bound from which a position of a copy is that deep (about 3 longest matches before its end),
// and what may follow or precede a copy.
std::vector<std::pair<std::string, Bytes>> LongCopies(std::uint32_t longest, std::mt19937& random) {
  std::vector<std::pair<std::string, Bytes>> inputs;
  const std::size_t deep = 3 * longest + 2;
  for (const std::size_t size : {deep - 2, deep - 1, deep, deep + 1, deep + 2, deep + longest - 1,
                                 deep + longest, deep + longest + 1, deep + 2 * longest + 2}) {
    inputs.push_back({"run of " + std::to_string(size) + " to the end", Bytes(size, 0x41)});
  }
  const Bytes tail = RandomBytes(random, 100);
  const Bytes run(deep + 2 * longest + 5, 0x41);
  // Ends as the run goes on, so that the references before the run reach into it.
  const Bytes into = Join({tail, Bytes(10, 0x41)});
  const Bytes block = RandomBytes(random, 700);
  inputs.push_back({"run then other data", Join({run, RandomBytes(random, 300)})});
  inputs.push_back({"run then a longer match at another distance",
                    Join({Bytes(2 * longest, 0x41), tail, RandomBytes(random, 37), run, tail,
                          RandomBytes(random, 50)})});
  for (std::size_t period = 2; period <= 4; ++period) {
    inputs.push_back({"run of period " + std::to_string(period),
                      Join({Periodic(period, deep + 2 * longest + period), tail})});
  }
  inputs.push_back({"run right after a match", Join({into, into, run, tail})});
  inputs.push_back({"two runs back to back", Join({run, Bytes(deep + 3, 0x42), tail})});
  inputs.push_back({"copy from 700 back", Join({block, block, block, block, tail})});
  // A deep part of one or two positions, with a match from before the copy that ends one or two
  // past it: the costs just above the jump are read from below.
  for (std::size_t into = 2; into <= 3; ++into) {
    for (std::size_t deepPart = 1; deepPart <= 2; ++deepPart) {
      const Bytes lead = Join({RandomBytes(random, 50), Bytes(into, 0x41)});
      inputs.push_back({"match " + std::to_string(into) + " into a copy of deep part " +
                            std::to_string(deepPart),
                        Join({lead, RandomBytes(random, 30), lead,
                              Bytes(3 * longest + 1 + deepPart - into, 0x41), tail})});
    }
  }
  inputs.push_back(
      {"copy then a run", Join({block, block, Bytes(deep + longest / 2, 0x41), block})});
  return inputs;
}

TEST_P(SmallestEncode, HasThePlainShortestPathsLength) {
  std::mt19937 random(30);
  const Bytes window = RandomBytes(random, 4096);
  Bytes farCopy = window;
  farCopy.insert(farCopy.end(), window.begin(), window.begin() + 40);
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"copy from distance 4096", farCopy},
      {"text", FromText("It was the best of times, it was the worst of times, it was the age of "
                        "wisdom, it was the age of foolishness, it was the epoch of belief, it "
                        "was the epoch of incredulity, it was the season of Light, it was the "
                        "season of Darkness")},
      {"random", RandomBytes(random, 3000)},
      {"few values", RandomBytes(random, 3000, 4)},
      {"mixed", MixedInput(random, 6000)},
  };
  for (const std::size_t size : {17, 18, 19, 20, 35, 36, 37, 272, 273, 274, 275, 291, 292}) {
    inputs.push_back({"run of " + std::to_string(size), Bytes(size, 0x41)});
  }
  for (std::size_t period = 1; period <= 7; ++period) {
    inputs.push_back({"period " + std::to_string(period), Periodic(period, 700)});
  }
  // Matches about where the long form begins, where a short reference and a literal or two weigh
  // against one long reference, and matches of 3 and 4 bytes, whose ends are fewer than three.
  const Bytes source = RandomBytes(random, 300);
  for (const std::size_t length : {3, 4, 5, 16, 17, 18, 19, 20, 21, 35, 36}) {
    Bytes copies = source;
    for (std::size_t at = 0; at + length <= source.size(); at += 2 * length + 7) {
      copies.insert(copies.end(), source.begin() + static_cast<std::ptrdiff_t>(at),
                    source.begin() + static_cast<std::ptrdiff_t>(at + length));
      copies.push_back(static_cast<std::uint8_t>(at));
    }
    inputs.push_back({"copies of " + std::to_string(length), copies});
  }
  for (auto& copy : LongCopies(plain::Facts(PlainFormat(GetParam())).maxMatch, random)) {
    inputs.push_back(std::move(copy));
  }
  if (const auto fixtures = Fixtures(GetParam())) {
    for (const Fixture& f : *fixtures) {
      const Bytes whole = ReadFile(f.original);
      for (std::size_t at = 0; at < whole.size(); at += whole.size() / 3 + 1) {
        const auto end = std::min(whole.size(), at + 2500);
        inputs.push_back({f.name + " at " + std::to_string(at),
                          Bytes(whole.begin() + static_cast<std::ptrdiff_t>(at),
                                whole.begin() + static_cast<std::ptrdiff_t>(end))});
      }
    }
  }
  for (const auto& [name, input] : inputs) {
    EXPECT_EQ(Smallest(input, name).size(), PlainSmallestSize(input)) << name;
  }
}

// Random inputs of random sizes, for as long as the time allows.
TEST_P(SmallestEncode, HasThePlainShortestPathsLengthOnRandomInputs) {
  std::mt19937 random(20270102);
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int cases = 0;
  for (; cases < 300 && (cases < 20 || std::chrono::steady_clock::now() < stop); ++cases) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 1500)(random);
    const Bytes input = MixedInput(random, size);
    const std::string name = "case " + std::to_string(cases);
    ASSERT_EQ(Smallest(input, name).size(), PlainSmallestSize(input)) << name;
  }
  RecordProperty("cases", cases);
}

// Whole fixtures and a large mixed input, too long for the plain path: only what holds for every
// input, with working memory reused from one input to the next and with the matching encoder.
TEST_P(SmallestEncode, HandlesWholeFixtures) {
  std::mt19937 random(7);
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"several MiB", MixedInput(random, 3 << 20)}};
  if (const auto fixtures = Fixtures(GetParam())) {
    for (const Fixture& f : *fixtures) inputs.push_back({f.name, ReadFile(f.original)});
  }
  for (const auto& [name, input] : inputs) Smallest(input, name);
}

}  // namespace
}  // namespace pimbrook::test
