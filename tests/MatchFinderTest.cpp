#include "formats/lz/MatchFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string_view>

#include "PlainEncode.h"
#include "RandomInput.h"
#include "TestSupport.h"

namespace pimbrook::test {
namespace {

// The plain whole-window search's answer, as the finder gives it.
Match Longest(const Bytes& in, std::uint32_t pos, std::uint32_t minLength, std::uint32_t most) {
  const plain::Token longest = plain::LongestMatch(in, pos, minLength, most);
  return {longest.length, longest.distance};
}

::testing::AssertionResult Same(const Match& got, const Match& want) {
  if (got.length == want.length && got.distance == want.distance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got " << got.length << "@" << got.distance << ", want "
                                       << want.length << "@" << want.distance;
}

// Asks for positions in ascending order through all three searches, in random turns, as the
// encoders of formats with different longest matches do.
template <typename Finder>
void Walk(Finder& finder, const Bytes& input, std::uint32_t maxMatch, std::mt19937& random) {
  const auto size = static_cast<std::uint32_t>(input.size());
  for (std::uint32_t pos = 0; pos < size;) {
    SCOPED_TRACE(::testing::Message() << "position " << pos << " of " << size);
    const auto turn = random() % 3;
    if (turn == 0) {
      const std::uint32_t minLength = 3 + random() % 6;
      ASSERT_TRUE(Same(finder.Find(pos, minLength), Longest(input, pos, minLength, maxMatch)));
      pos += 1 + random() % 4;
    } else if (turn == 1) {
      Match match;
      const std::uint32_t at = finder.FindFrom(pos, match);
      std::uint32_t want = pos;
      while (want < size && Longest(input, want, 3, maxMatch).length == 0) ++want;
      ASSERT_EQ(at, want);
      if (at == size) break;
      ASSERT_TRUE(Same(match, Longest(input, at, 3, maxMatch)));
      pos = at + 1 + random() % 4;
    } else {
      const std::uint32_t aheadMin = 5 + random() % (maxMatch - 1);
      const std::uint32_t here = std::min(pos + aheadMin - 3, size);
      const MatchPair pair = finder.FindPair(pos, aheadMin, here);
      ASSERT_TRUE(Same(pair.ahead, Longest(input, pos, aheadMin, maxMatch)));
      ASSERT_TRUE(Same(pair.here, here < size ? Longest(input, here, 3, maxMatch) : Match{}));
      pos = here + 1;
    }
  }
}

// With every shortcut on, the encoders' own finder, whose shortcuts are fixed when compiled.
void CheckWalk(const Bytes& input, std::uint32_t maxMatch, std::mt19937& random,
               MatchTables& tables, MatchShortcuts shortcuts) {
  if (shortcuts == MatchShortcuts{}) {
    MatchFinder finder(input, tables, maxMatch);
    Walk(finder, input, maxMatch, random);
  } else {
    SwitchableMatchFinder finder(input, tables, maxMatch, shortcuts);
    Walk(finder, input, maxMatch, random);
  }
}

// Inputs from `make`, for the longest matches of the three formats that share the finder, and
// the least there can be.
void CheckWalks(Bytes (*make)(std::mt19937&, std::size_t), std::uint32_t seed, int rounds,
                std::size_t most, MatchShortcuts shortcuts) {
  std::mt19937 random(seed);
  for (std::uint32_t maxMatch : {3u, 18u, 273u}) {
    for (int round = 0; round < rounds; ++round) {
      const std::size_t size = std::uniform_int_distribution<std::size_t>(0, most)(random);
      SCOPED_TRACE(::testing::Message() << "longest match " << maxMatch << ", round " << round);
      MatchTables tables;
      CheckWalk(make(random, size), maxMatch, random, tables, shortcuts);
    }
  }
}

// Every shortcut on, as the encoders run, and then each one switched off in turn: each must give
// the plain search's answers whatever the others do.
struct Setting {
  const char* name;
  bool MatchShortcuts::*off;
};

constexpr Setting kSettings[] = {
    {"AllShortcuts", nullptr},
    {"NoScan", &MatchShortcuts::scan},
    {"NoPairWalk", &MatchShortcuts::pairWalk},
    {"NoFullMatches", &MatchShortcuts::fullMatches},
    {"NoPrefix", &MatchShortcuts::prefix},
    {"NoRuns", &MatchShortcuts::runs},
    {"NoPastRun", &MatchShortcuts::pastRun},
    {"NoRunPastWindow", &MatchShortcuts::runPastWindow},
    {"NoKnownRun", &MatchShortcuts::knownRun},
    {"NoRunStarts", &MatchShortcuts::runStarts},
    {"NoShortRuns", &MatchShortcuts::shortRuns},
};

class MatchFinderShortcuts : public ::testing::TestWithParam<Setting> {
 protected:
  static MatchShortcuts Shortcuts() {
    MatchShortcuts shortcuts;
    if (GetParam().off != nullptr) shortcuts.*GetParam().off = false;
    return shortcuts;
  }
};

INSTANTIATE_TEST_SUITE_P(Settings, MatchFinderShortcuts, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(MatchFinderShortcuts, AgreesWithAWholeWindowSearch) {
  CheckWalks(MixedInput, 1215, 6, 9000, Shortcuts());
}

Bytes PeriodicRuns(std::mt19937& random, std::size_t size) {
  return PatternRuns(random, size, 400);
}

TEST_P(MatchFinderShortcuts, AgreesWithAWholeWindowSearchInRepeatingPatterns) {
  CheckWalks(PeriodicRuns, 404, 8, 12000, Shortcuts());
}

// Runs longer than the window, in which a search may meet nothing but its own run.
Bytes LongRuns(std::mt19937& random, std::size_t size) {
  return PatternRuns(random, size, 12000);
}

TEST_P(MatchFinderShortcuts, AgreesWithAWholeWindowSearchInRunsLongerThanTheWindow) {
  CheckWalks(LongRuns, 4242, 3, 20000, Shortcuts());
}

// Rows of 4-byte pixels, each pixel repeated a few times and each row mostly the one above, as
// textures are: a position near the end of a run meets a chain of whole runs of its pixel. The
// colours share bytes, some are rotations of others and some repeat a byte, so that runs of
// different pixels and phases share keys.
Bytes PixelRows(std::mt19937& random, std::size_t size) {
  static constexpr std::uint8_t kColours[][4] = {
      {0x3F, 0x39, 0xFF, 0x8F}, {0x3F, 0x39, 0xFF, 0x90}, {0x39, 0xFF, 0x8F, 0x3F},
      {0xFF, 0x8F, 0x3F, 0x39}, {0x3F, 0x3F, 0x39, 0x3F}, {0x3F, 0x39, 0x3F, 0x39},
      {0x3F, 0x39, 0x3F, 0xFF}, {0x3F, 0x39, 0xFF, 0x3F}};
  const std::size_t row = 4 * (8 + random() % 300);
  Bytes bytes;
  while (bytes.size() < size) {
    const std::size_t at = bytes.size();
    if (at >= row && random() % 6 != 0) {
      for (std::size_t i = 0; i < 4; ++i) bytes.push_back(bytes[at - row + i]);
    } else if (at >= 4 && random() % 3 != 0) {
      for (std::size_t i = 0; i < 4; ++i) bytes.push_back(bytes[at - 4 + i]);
    } else {
      const auto& colour = kColours[random() % std::size(kColours)];
      bytes.insert(bytes.end(), std::begin(colour), std::end(colour));
    }
  }
  bytes.resize(size);
  return bytes;
}

TEST_P(MatchFinderShortcuts, AgreesWithAWholeWindowSearchInRowsOfPixels) {
  CheckWalks(PixelRows, 3176, 6, 12000, Shortcuts());
}

// A match may go on past the run at a position from two bytes short of the run's length back,
// where the run's last two bytes and the byte after them are the key at the position itself:
// here 31 bytes from 27 back, past a run of 29, while a copy farther back matches 30.
TEST(MatchFinder, FindsAMatchPastARunFromTwoBytesShortOfItsLengthBack) {
  std::mt19937 random(5);
  auto noise = [&](Bytes& bytes) {
    for (int i = 0; i < 50; ++i) bytes.push_back(static_cast<std::uint8_t>(100 + random() % 100));
  };
  auto repeat = [](Bytes& bytes, std::string_view text, int times) {
    for (int i = 0; i < times; ++i) bytes.insert(bytes.end(), text.begin(), text.end());
  };
  Bytes run;  // 29 bytes with period 4, then "ba"
  repeat(run, "aaba", 7);
  repeat(run, "aba", 1);
  Bytes input;
  noise(input);
  input.insert(input.end(), run.begin(), run.begin() + 30);
  repeat(input, "Z", 1);
  noise(input);
  repeat(input, "aaba", 6);
  repeat(input, "aab", 1);
  const auto pos = static_cast<std::uint32_t>(input.size());
  input.insert(input.end(), run.begin(), run.end());
  noise(input);
  ASSERT_TRUE(Same(Longest(input, pos, 3, 273), Match{31, 27}));
  MatchTables tables;
  MatchFinder finder(input, tables, 273);
  for (std::uint32_t at = 0; at < input.size(); ++at) {
    SCOPED_TRACE(::testing::Message() << "position " << at);
    ASSERT_TRUE(Same(finder.Find(at, 3), Longest(input, at, 3, 273)));
  }
}

// A ROM's blocks are encoded one after another with the same tables; nothing the finder of one
// remembers may be taken for the next. Each input here holds the runs of the one before, shifted.
TEST_P(MatchFinderShortcuts, TablesReusedForAnotherInputRememberNothingOfTheLast) {
  std::mt19937 random(77);
  MatchTables tables;
  Bytes input = PeriodicRuns(random, 9000);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    CheckWalk(input, 18, random, tables, Shortcuts());
    input.insert(input.begin(), 1 + random() % 7, static_cast<std::uint8_t>(random() % 3));
  }
}

}  // namespace
}  // namespace pimbrook::test
