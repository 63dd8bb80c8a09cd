/*
 * Joins the fixture blocks into one ROM, extracts it and compares each file, found by its block's
 * offset, with the fixture's original.
 */
#include <gtest/gtest.h>

#include "StatusReport.h"
#include "TestSupport.h"
#include "base/BlockFileName.h"

namespace pimbrook::test {
namespace {

// Every fixture pair in one ROM, with filler between the blocks: each file equals its original.
TEST(Fixtures, EveryPairInARomDecodesToItsOriginal) {
  auto fixtures = FixturesDir();
  if (!fixtures) GTEST_SKIP() << "Yay0 fixture folder absent";
  const std::vector<std::string> names = FixturePairs(*fixtures);
  // A folder that exists but holds no pairs is a failure, not a skip.
  ASSERT_FALSE(names.empty());

  Bytes rom(0x1000, 0xA5);
  std::vector<std::pair<std::uint64_t, std::string>> placed;
  for (const std::string& name : names) {
    placed.emplace_back(rom.size(), name);
    Place(rom, rom.size(), ReadFile(*fixtures / (name + ".Yay0")));
    // Adds at least 0x100 filler bytes and ends on a multiple of 4, where the scan can find the
    // next signature.
    rom.resize((rom.size() + 0x103) & ~std::size_t{3}, 0xA5);
  }
  TempDir dir;
  RecordingSink sink;
  ASSERT_NO_THROW(ExtractShowingStatus(dir.Write("rom", rom), sink, dir.Path()));
  for (const auto& [offset, name] : placed) {
    EXPECT_EQ(ReadFile(dir.Path() / BlockFileName(offset)), ReadFile(*fixtures / name)) << name;
  }
}

}  // namespace
}  // namespace pimbrook::test
