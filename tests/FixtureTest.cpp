#include <gtest/gtest.h>

#include "StatusReport.h"
#include "TestSupport.h"
#include "base/BlockFileName.h"

namespace pimbrook::test {
namespace {

// Every fixture pair in one ROM, with filler between the blocks: each file equals its original.
TEST(Fixtures, EveryPairInARomDecodesToItsOriginal) {
  const auto fixtures = Fixtures();
  if (!fixtures) GTEST_SKIP() << "Yay0 fixture folder absent";

  Bytes rom(0x1000, 0xA5);
  std::vector<std::pair<std::uint64_t, const Fixture*>> placed;
  for (const Fixture& f : *fixtures) {
    placed.emplace_back(rom.size(), &f);
    Place(rom, rom.size(), ReadFile(f.block));
    rom.resize((rom.size() + 0x103) & ~std::size_t{3}, 0xA5);
  }
  TempDir dir;
  RecordingSink sink;
  ASSERT_NO_THROW(ExtractShowingStatus(dir.Write("rom", rom), sink, dir.Path()));
  for (const auto& [offset, f] : placed) {
    EXPECT_EQ(ReadFile(dir.Path() / BlockFileName(offset)), ReadFile(f->original)) << f->name;
  }
}

}  // namespace
}  // namespace pimbrook::test
