#include "base/StopRequest.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "formats/EncoderContext.h"
#include "runs/ExtractAllBlocks.h"
#include "runs/ListBlocks.h"
#include "runs/PackBlocks.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;

FaultSeen FaultOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const RunError& error) {
    return Seen(error);
  }
  return kNoFault;
}

// Asks the run to stop once its first block file is written.
class StopAfterFirstBlock : public RunObserver {
 public:
  explicit StopAfterFirstBlock(StopRequest& stop) : stop_(stop) {}
  void OnBlockWritten(const BlockWritten&) override { stop_.Ask(); }

 private:
  StopRequest& stop_;
};

// A request asked before or during the work ends it with kInterrupted and leaves no output and no
// temporary file; an encoding that ends before its first look is left alone.
TEST(StopRequest, AskedWorkEndsInterruptedAndLeavesNothingHalfDone) {
  TempDir dir;
  Bytes rom = BigEndianRom(0x300000);  // more than one piece of the scan
  Place(rom, 0x40, PatternBlock(3000));
  Place(rom, 0x200000, PatternBlock(5000));
  const fs::path romPath = dir.Write("rom", rom);
  ExtractOptions extract{.outputFolder = dir.Path() / "files", .createOutputFolder = true};
  ExtractAllBlocks(romPath, extract);
  WriteFile(dir.Path() / "files" / "00000040", Pattern(100));

  StopRequest asked;
  asked.Ask();
  BlockSource source(romPath);
  source.StopWhenAsked(&asked);
  EncoderContext context;
  context.stop = &asked;
  const PackOptions pack{.folder = dir.Path() / "files", .output = dir.Path() / "out"};
  ExtractOptions into{.outputFolder = dir.Path() / "into", .createOutputFolder = true};
  const struct {
    const char* name;
    std::function<void()> work;
  } cases[] = {
      {"list", [&] { ListBlocks(source, FormatSet::All()); }},
      {"extract", [&] { ExtractAllBlocks(source, into); }},
      {"pack", [&] { PackBlocks(source, pack); }},
      {"encode", [&] { EncodeBlock(BlockFormat::kYaz0, Pattern(3 << 20), context); }},
  };
  for (const auto& c : cases) EXPECT_EQ(FaultOf(c.work), Fault::kInterrupted) << c.name;
  EXPECT_EQ(EncodeBlock(BlockFormat::kYaz0, Pattern(1000), context),
            EncodeBlock(BlockFormat::kYaz0, Pattern(1000)));

  // Asked between blocks: the first file is whole, the second never started.
  StopRequest during;
  BlockSource again(romPath);
  again.StopWhenAsked(&during);
  StopAfterFirstBlock observer(during);
  EXPECT_EQ(FaultOf([&] { ExtractAllBlocks(again, into, &observer); }), Fault::kInterrupted);
  EXPECT_EQ(FileNamesIn(dir.Path() / "into"), std::vector<std::string>{"00000040"});
  EXPECT_EQ(ReadFile(dir.Path() / "into" / "00000040"), Pattern(3000));
  EXPECT_FALSE(fs::exists(dir.Path() / "out"));
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"rom"});
}

}  // namespace
}  // namespace pimbrook::test
