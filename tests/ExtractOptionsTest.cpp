#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runs/ExtractAllBlocks.h"
#include "base/RunError.h"
#include "TestSupport.h"

namespace pimbrook::test {
namespace {

// Good blocks at 0x40 and 0x80 around one whose streams cannot yield its size at 0x60.
Bytes MixedRom() {
  Bytes rom(0x40, 0);
  Place(rom, 0x40, WorkedExampleBlock());
  Place(rom, 0x60, MakeRawBlock(100, 16, 16, {}));
  Place(rom, 0x80, WorkedExampleBlock());
  rom.resize(0xA0, 0);
  return rom;
}

TEST(ExtractOptions, SkipsUndecodableBlocksReportsProgressAndCounts) {
  TempDir dir;
  const auto rom = dir.Write("rom", MixedRom());
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  std::vector<std::pair<std::uint64_t, std::string>> skipped;
  ExtractOptions options;
  options.outputFolder = dir.Path();
  options.onProgress = [&](std::size_t done, std::size_t total) {
    progress.emplace_back(done, total);
  };
  options.onSkippedBlock = [&](std::uint64_t offset, const RunError& error) {
    skipped.emplace_back(offset, error.what());
    EXPECT_EQ(error.Path(), rom);
  };
  RecordingSink sink;
  const ExtractSummary summary = ExtractAllBlocks(rom, sink, options);
  EXPECT_EQ(summary.blocksWritten, 2u);
  EXPECT_EQ(summary.bytesWritten, 16u);
  EXPECT_EQ(summary.blocksSkipped, 1u);
  EXPECT_EQ(progress,
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].first, 0x60u);
  EXPECT_EQ(skipped[0].second,
            "Yay0 block at 00000060 is corrupt: streams too short for its decompressed size");
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"00000040", "00000080", "rom"}));
  EXPECT_EQ(sink.calls.back(), "done");
}

TEST(ExtractOptions, WithoutASkipHandlerTheFirstBadBlockEndsTheRun) {
  TempDir dir;
  const auto rom = dir.Write("rom", MixedRom());
  RecordingSink sink;
  EXPECT_THROW(ExtractAllBlocks(rom, sink, ExtractOptions{dir.Path(), {}, {}}), RunError);
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"00000040", "rom"}));
  EXPECT_NE(sink.calls.back(), "done");
}

}  // namespace
}  // namespace pimbrook::test
