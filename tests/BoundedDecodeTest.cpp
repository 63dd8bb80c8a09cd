// Blocks too large to hold are decoded in bounded memory; `Outcome` holds that decode and its
// measure against the whole decode in every decode test, so these add the large blocks.
#include <gtest/gtest.h>

#include "PlainEncode.h"
#include "RandomInput.h"
#include "TestSupport.h"
#include "formats/yaz0/Yaz0Format.h"
#include "runs/ExtractAllBlocks.h"
#include "runs/ListBlocks.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;

class BoundedDecode : public testing::TestWithParam<BlockFormat> {};

INSTANTIATE_TEST_SUITE_P(Formats, BoundedDecode, testing::ValuesIn(kBlockFormats), FormatParamName);

// Long enough to pass through the bounded output several times; cut short, the block fails late.
TEST_P(BoundedDecode, AHugeExpansionGivesTheWholeDecodesBytesOrItsFault) {
  const BlockFormat format = GetParam();
  const TokenStream stream = ExpandingTokens(std::size_t{3} << 20, FormatMaxMatch(format));
  const Bytes block = plain::WriteTokens(PlainFormat(format), stream.tokens, stream.output.size());
  EXPECT_TRUE(Outcome(format, block) == (DecodeOutcome{kNoFault, stream.output, block.size()}));
  const Bytes cut(block.begin(), block.end() - 2);
  EXPECT_NE(Outcome(format, cut).error, kNoFault);
}

constexpr std::uint64_t kAt = 0x100;

// A ROM holding at kAt a Yaz0 block that claims more than is decoded whole, whole or cut short.
struct LargeRom {
  Bytes rom, output;
  std::uint64_t extent = 0;
};

LargeRom MakeLargeRom(bool cutShort) {
  LargeRom large;
  TokenStream stream = ExpandingTokens(kInMemoryOutput + 5000, yaz0::kMaxMatch);
  const Bytes block = plain::WriteTokens(plain::Format::kYaz0, stream.tokens, stream.output.size());
  large.output = std::move(stream.output);
  large.extent = block.size();
  large.rom.assign(kAt, 0);
  Place(large.rom, kAt, block);
  large.rom.resize(cutShort ? (large.rom.size() - 64) & ~std::size_t{3}
                            : (large.rom.size() + 3) & ~std::size_t{3});
  return large;
}

TEST(LargeBlock, ListMeasuresItAndExtractWritesIt) {
  TempDir dir;
  const LargeRom large = MakeLargeRom(false);
  const fs::path rom = dir.Write("rom", large.rom);
  const BlockList list = ListBlocks(rom, FormatSet::All());
  ASSERT_EQ(list.blocks.size(), 1u);
  EXPECT_FALSE(list.blocks[0].error);
  EXPECT_EQ(list.blocks[0].decompressedSize, large.output.size());
  EXPECT_EQ(list.blocks[0].compressedSize, large.extent);
  const ExtractSummary summary =
      ExtractAllBlocks(rom, {.outputFolder = dir.Path(), .formats = FormatSet::All()});
  EXPECT_EQ(summary.BytesWritten(), large.output.size());
  EXPECT_TRUE(ReadFile(dir.Path() / "00000100") == large.output);
}

// The block's own fault is told before a failure to write its file, as when a block was decoded
// whole before its file was made; a failed block leaves no file, temporary or not.
TEST(LargeBlock, ItsFaultComesFirstAndLeavesNoFile) {
  struct Case {
    const char* name;
    bool cutShort, folderExists;
    FaultSeen error;  // of the run
    std::size_t skipped;
  };
  const Case cases[] = {
      {"cut short", true, true, kNoFault, 1},
      {"cut short, no folder", true, false, kNoFault, 1},
      {"whole, no folder", false, false, Fault::kFolderNotFound, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const LargeRom large = MakeLargeRom(c.cutShort);
    const fs::path rom = dir.Write("rom", large.rom);
    if (c.cutShort) {
      const FaultSeen fault =
          Outcome(BlockFormat::kYaz0, std::span(large.rom).subspan(kAt), kAt).error;
      ASSERT_NE(fault, kNoFault);
      const BlockList list = ListBlocks(rom, {BlockFormat::kYaz0});
      ASSERT_EQ(list.blocks.size(), 1u) << c.name;
      ASSERT_TRUE(list.blocks[0].error) << c.name;
      EXPECT_EQ(Seen(*list.blocks[0].error), fault) << c.name;
    }
    const fs::path out = dir.Path() / "out";
    if (c.folderExists) fs::create_directory(out);
    FaultSeen error;
    ExtractSummary summary;
    try {
      summary = ExtractAllBlocks(
          rom, {.outputFolder = out, .formats = {BlockFormat::kYaz0}, .keepGoing = true});
    } catch (const RunError& failure) {
      error = Seen(failure);
    }
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(summary.BlocksSkipped(), c.skipped) << c.name;
    if (c.folderExists) {
      EXPECT_EQ(FileNamesIn(out), std::vector<std::string>{}) << c.name;
    }
  }
}

}  // namespace
}  // namespace pimbrook::test
