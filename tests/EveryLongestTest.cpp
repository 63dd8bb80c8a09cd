// The longest match at every position against the plain whole-window search.
#include "formats/lz/EveryLongest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "PlainEncode.h"
#include "RandomInput.h"
#include "TestSupport.h"
#include "formats/EncoderContext.h"

namespace pimbrook::test {
namespace {

// At every position: the plain search's length, at a distance whose bytes match that far, and
// kMayEnd wherever a reference may end at a position with no match of its own.
void CheckEveryPosition(const Bytes& input, std::uint32_t maxMatch, EncoderContext& context,
                        EveryLongestShortcuts shortcuts) {
  FindEveryLongest(input, maxMatch, context, shortcuts);
  const std::vector<SmallestParseMemory::Longest>& longest = context.smallest.longest;
  ASSERT_EQ(longest.size(), input.size());
  std::size_t reach = 0;  // the furthest end of a reference from 3 or more bytes back
  for (std::size_t pos = 0; pos < input.size(); ++pos) {
    SCOPED_TRACE(::testing::Message() << "position " << pos << " of " << input.size());
    if (pos >= 3) reach = std::max<std::size_t>(reach, pos - 3 + longest[pos - 3].length);
    const auto [length, distance] = longest[pos];
    ASSERT_EQ(length, plain::LongestMatch(input, pos, 3, maxMatch).length);
    if (length == 0) {
      if (pos <= reach) {
        ASSERT_EQ(distance, kMayEnd);
      }
      continue;
    }
    ASSERT_TRUE(distance >= 1 && distance <= std::min<std::size_t>(pos, 4096)) << distance;
    ASSERT_TRUE(std::equal(input.begin() + static_cast<std::ptrdiff_t>(pos),
                           input.begin() + static_cast<std::ptrdiff_t>(pos + length),
                           input.begin() + static_cast<std::ptrdiff_t>(pos - distance)))
        << length << "@" << distance;
  }
}

// Records of three little-endian words, as a table of relocations holds: an offset that grows, a
// small kind and a small addend, so that short runs of zeros of a few lengths abound.
Bytes Records(std::mt19937& random, std::size_t count) {
  Bytes bytes;
  std::uint64_t offset = 0x2B000;
  for (std::size_t i = 0; i < count; ++i) {
    offset += 8 * (1 + random() % 3);
    for (const std::uint64_t word :
         {offset, std::uint64_t{8 + random() % 2 * 8}, std::uint64_t{random() % 0x40000}}) {
      for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
    }
  }
  return bytes;
}

// Runs of one byte of every length up to `longest`, apart by one other byte, in random order.
Bytes OneByteRuns(std::mt19937& random, std::size_t size, std::size_t longest) {
  Bytes bytes;
  while (bytes.size() < size) {
    bytes.insert(bytes.end(), 1 + random() % longest, 0);
    bytes.push_back(static_cast<std::uint8_t>(1 + random() % 3));
  }
  return bytes;
}

Bytes Periodic(std::size_t period, std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(0x30 + i % period);
  return bytes;
}

std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::mt19937 random(2027);
  const Bytes window = RandomBytes(random, 4096);
  Bytes farCopy = window;
  farCopy.insert(farCopy.end(), window.begin(), window.begin() + 300);
  const std::string text =
      "It was the best of times, it was the worst of times, it was the age of wisdom, it was the "
      "age of foolishness, it was the epoch of belief, it was the epoch of incredulity";
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"empty", {}},
      {"two bytes", {7, 7}},
      {"copy from distance 4096", farCopy},
      {"text", Bytes(text.begin(), text.end())},
      {"random", RandomBytes(random, 3000)},
      {"few values", RandomBytes(random, 3000, 4)},
      {"mixed", MixedInput(random, 12000)},
      {"pattern runs", PatternRuns(random, 12000, 400)},
      {"pattern runs past the window", PatternRuns(random, 14000, 12000)},
      {"records", Records(random, 500)},
      {"runs of one byte", OneByteRuns(random, 9000, 12)},
      {"runs of one byte, longer", OneByteRuns(random, 20000, 24)},
      {"long runs of one byte", OneByteRuns(random, 16000, 700)},
  };
  for (const std::size_t size : {3, 4, 19, 20, 273, 274, 275, 276, 5000}) {
    inputs.push_back({"run of " + std::to_string(size), Bytes(size, 0x41)});
  }
  for (std::size_t period = 1; period <= 7; ++period) {
    inputs.push_back({"period " + std::to_string(period), Periodic(period, 1200)});
  }
  if (const auto fixtures = Fixtures()) {
    for (const Fixture& f : *fixtures) {
      const Bytes whole = ReadFile(f.original);
      const std::size_t at = whole.size() / 2, end = std::min(whole.size(), at + 8000);
      inputs.push_back({f.name, Bytes(whole.begin() + static_cast<std::ptrdiff_t>(at),
                                      whole.begin() + static_cast<std::ptrdiff_t>(end))});
    }
  }
  return inputs;
}

// Every shortcut on, as the encoder runs, and then each one switched off in turn.
struct Setting {
  const char* name;
  bool EveryLongestShortcuts::*off;
};

constexpr Setting kSettings[] = {
    {"AllShortcuts", nullptr},
    {"NoChain", &EveryLongestShortcuts::chain},
    {"NoKeyRuns", &EveryLongestShortcuts::keyRuns},
    {"NoCovered", &EveryLongestShortcuts::covered},
};

class EveryLongest : public ::testing::TestWithParam<Setting> {};

INSTANTIATE_TEST_SUITE_P(Settings, EveryLongest, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                           return std::string(info.param.name);
                         });

// One context for all, as an encoder of many blocks keeps it.
TEST_P(EveryLongest, IsThePlainSearchsAtEveryPosition) {
  EveryLongestShortcuts shortcuts;
  if (GetParam().off != nullptr) shortcuts.*GetParam().off = false;
  EncoderContext context;
  for (const std::uint32_t maxMatch : {18u, 273u}) {
    for (const auto& [name, input] : Inputs()) {
      SCOPED_TRACE(name + ", longest match " + std::to_string(maxMatch));
      CheckEveryPosition(input, maxMatch, context, shortcuts);
    }
  }
}

}  // namespace
}  // namespace pimbrook::test
