#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/BlockFileName.h"
#include "base/RunError.h"
#include "runs/ExtractAllBlocks.h"

namespace pimbrook::test {
namespace {

// Every event as a line, so that a test can state the whole sequence at once.
class RecordingObserver : public RunObserver {
 public:
  void OnSignatureFound(const SignatureFound& e) override {
    Add("found " + BlockFileName(e.offset) + " " + std::to_string(e.bytesChecked) + "/" +
        std::to_string(e.romSize) + " " + std::string(FormatName(e.format)));
  }
  void OnScanFinished(std::size_t count) override { Add("scanned " + std::to_string(count)); }
  void OnBlockStarted(const BlockStarted& e) override {
    Add("start " + BlockFileName(e.offset) + " " + std::to_string(e.index) + "/" +
        std::to_string(e.count));
  }
  void OnBlockWritten(const BlockWritten& e) override {
    Add("wrote " + BlockFileName(e.offset) + " " + std::to_string(e.size) + " " +
        e.file.filename().string());
  }
  void OnBlockSkipped(std::uint64_t offset, const RunError& error) override {
    Add("skip " + BlockFileName(offset));
    faults.push_back(Seen(error));
    paths.push_back(error.Path());
  }
  void Add(std::string line) { events.push_back(std::move(line)); }

  std::vector<std::string> events;
  std::vector<FaultSeen> faults;
  std::vector<std::filesystem::path> paths;
};

TEST(ExtractOptions, KeepGoingSkipsCorruptBlocksReportsEveryEventAndCounts) {
  TempDir dir;
  const auto rom = dir.Write("rom", MixedRom());
  ExtractOptions options;
  options.outputFolder = dir.Path();
  options.keepGoing = true;
  RecordingObserver observer;
  const ExtractSummary summary = ExtractAllBlocks(rom, options, &observer);
  EXPECT_EQ(summary.blocksWritten, 2u);
  EXPECT_EQ(summary.bytesWritten, 16u);
  EXPECT_EQ(summary.blocksSkipped, 1u);
  EXPECT_EQ(observer.events, (std::vector<std::string>{
                                 "found 00000040 68/160 Yay0", "found 00000060 100/160 Yay0",
                                 "found 00000080 132/160 Yay0", "scanned 3", "start 00000040 0/3",
                                 "wrote 00000040 8 00000040", "start 00000060 1/3", "skip 00000060",
                                 "start 00000080 2/3", "wrote 00000080 8 00000080"}));
  EXPECT_EQ(observer.faults,
            std::vector<FaultSeen>{FaultSeen(Flaw::kTooShortForSize, BlockPart::kStreams)});
  EXPECT_EQ(observer.paths, std::vector<std::filesystem::path>{rom});
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"00000040", "00000080", "rom"}));
}

TEST(ExtractOptions, WithoutKeepGoingTheFirstBadBlockEndsTheRunNamingIt) {
  TempDir dir;
  const auto rom = dir.Write("rom", MixedRom());
  ExtractOptions options;
  options.outputFolder = dir.Path();
  try {
    ExtractAllBlocks(rom, options);
    FAIL() << "the run completed";
  } catch (const RunError& error) {
    EXPECT_EQ(error.Code(), Fault::kCorruptBlock);
    EXPECT_EQ(error.Format(), "Yay0");
    EXPECT_EQ(error.Block(), std::optional<std::uint64_t>{0x60});
    EXPECT_EQ(error.Path(), rom);
  }
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"00000040", "rom"}));
}

TEST(ExtractOptions, CreatesTheOutputFolderOnlyOnceTheRomIsOpen) {
  TempDir dir;
  ExtractOptions options;
  options.outputFolder = dir.Path() / "new" / "folder";
  options.createOutputFolder = true;
  EXPECT_THROW(ExtractAllBlocks(dir.Path() / "missing", options), RunError);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "new"));
  options.keepGoing = true;
  ExtractAllBlocks(dir.Write("rom", MixedRom()), options);
  EXPECT_TRUE(std::filesystem::exists(options.outputFolder / "00000040"));
}

}  // namespace
}  // namespace pimbrook::test
