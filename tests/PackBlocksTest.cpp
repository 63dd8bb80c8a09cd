#include "runs/PackBlocks.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook::test {
namespace {

// Blocks of literals only, so that every edit fits; each file differs from its block.
struct EditedRom {
  TempDir dir;
  std::filesystem::path rom;
  std::filesystem::path files;
};

void MakeEditedRom(EditedRom& setup, std::size_t blocks) {
  setup.files = setup.dir.Path() / "files";
  std::filesystem::create_directory(setup.files);
  Bytes rom(0x40, 0);
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::size_t offset = rom.size();
    Bytes data = Pattern(300 + 37 * i);
    Place(rom, offset,
          MakeBlock(static_cast<std::int32_t>(data.size()),
                    Bytes((data.size() + 31) / 32 * 4, 0xFF), {}, data));
    rom.resize((rom.size() + 3) & ~std::size_t{3}, 0);
    for (std::size_t k = i; k < data.size(); k += 7) data[k] = static_cast<std::uint8_t>(k / 7);
    WriteFile(BlockFilePath(setup.files, offset), data);
  }
  setup.rom = setup.dir.Write("rom", rom);
}

// The encoders run in parallel; the result must not depend on how many.
TEST(PackBlocks, TheOutputDoesNotDependOnTheNumberOfThreads) {
  EditedRom setup;
  MakeEditedRom(setup, 40);
  Bytes first;
  for (unsigned threads : {1u, 2u, 5u}) {
    PackOptions options;
    options.folder = setup.files;
    options.output = setup.dir.Path() / ("out" + std::to_string(threads));
    options.threads = threads;
    const PackSummary summary = PackBlocks(setup.rom, options);
    ASSERT_EQ(summary.blocks.size(), 40u);
    for (const PackedBlock& block : summary.blocks) {
      EXPECT_EQ(block.status, PackedBlock::Status::kReplaced);
      EXPECT_LT(block.packedSize, block.slotSize);
    }
    const Bytes out = ReadFile(options.output);
    if (first.empty()) first = out;
    EXPECT_EQ(out, first) << threads << " threads";
  }
  EXPECT_NE(first, ReadFile(setup.rom));
}

}  // namespace
}  // namespace pimbrook::test
