#include "runs/PackBlocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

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
    // Pads to a multiple of 4, so the next block's offset is aligned too: a size of 0x16D becomes
    // 0x170.
    rom.resize((rom.size() + 3) & ~std::size_t{3}, 0);
    // The block is already in the ROM with the old bytes, so this edit reaches only the file.
    // Doing it before Place would leave nothing to replace.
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
  // The single-threaded run comes first, so its output is what the parallel ones are held against.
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
  // Without this, a pack that merely copied the ROM would pass the comparisons above.
  EXPECT_NE(first, ReadFile(setup.rom));
}

// A 6102 ROM past the piece the checksum covers, with a block under the stored pair and literal
// blocks on both sides of the piece's end; every odd one is given a file that cannot fit.
TEST(PackBlocks, EveryFailureIsFoundWhateverTheNumberOfThreads) {
  TempDir dir;
  const std::filesystem::path files = dir.Path() / "files";
  std::filesystem::create_directory(files);
  Bytes rom(0x180000, 0);
  Place(rom, 0, {0x80, 0x37, 0x12, 0x40});
  Place(rom, 0x10, WorkedExampleBlock());
  WriteFile(BlockFilePath(files, 0x10), Bytes(8, 'z'));
  std::vector<std::uint64_t> offsets;
  for (std::uint64_t offset : {0x2000, 0x3000, 0x4000, 0x120000, 0x130000, 0x140000}) {
    const Bytes data = Pattern(200);
    Place(rom, offset, MakeBlock(200, Bytes(28, 0xFF), {}, data));
    WriteFile(BlockFilePath(files, offset),
              offsets.size() % 2 == 1 ? Pattern(900) : Bytes(200, 'e'));
    offsets.push_back(offset);
  }
  ForgeBootCrc(rom, 0x90BB6CB5);
  const auto romPath = dir.Write("rom", rom);
  using Status = PackedBlock::Status;
  const std::vector<Status> want = {
      Status::kRefused,  Status::kWouldReplace, Status::kTooLarge, Status::kWouldReplace,
      Status::kTooLarge, Status::kWouldReplace, Status::kTooLarge};
  for (unsigned threads : {1u, 2u, 4u}) {
    PackOptions options;
    options.folder = files;
    options.output = dir.Path() / "out";
    options.threads = threads;
    const PackSummary summary = PackBlocks(romPath, options);
    EXPECT_FALSE(summary.written);
    std::vector<Status> got;
    for (const PackedBlock& block : summary.blocks) {
      got.push_back(block.status);
      EXPECT_EQ(block.Failed(),
                block.status == Status::kRefused || block.status == Status::kTooLarge);
      if (block.Failed()) {
        EXPECT_EQ(block.error->Block(), block.offset);
      }
    }
    EXPECT_EQ(got, want) << threads << " threads";
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"rom"}) << threads << " threads";
  }
}

// The 8 header bytes that no decoder reads come from the original block, not the encoder.
TEST(PackBlocks, AReplacedYaz0BlockKeepsItsReservedBytes) {
  TempDir dir;
  const std::filesystem::path files = dir.Path() / "files";
  std::filesystem::create_directory(files);
  Bytes rom(0x100, 0);
  Bytes groups;
  // Eight groups of a flag byte and 8 literals make the 64 bytes.
  for (int i = 0; i < 8; ++i) groups.insert(groups.end(), {0xFF, 1, 2, 3, 4, 5, 6, 7, 8});
  Place(rom, 0x40, MakeYaz0Block(64, groups, 0x0123456789ABCDEF));
  WriteFile(BlockFilePath(files, 0x40), Bytes(64, 'e'));
  PackOptions options;
  options.folder = files;
  options.output = dir.Path() / "out";
  const PackSummary summary = PackBlocks(dir.Write("rom", rom), options);
  ASSERT_TRUE(summary.written);
  ASSERT_EQ(summary.blocks.at(0).status, PackedBlock::Status::kReplaced);
  const Bytes out = ReadFile(options.output);
  // The reserved bytes sit 8 into the block, after the magic and the size, so at 0x48 here.
  EXPECT_EQ(Bytes(out.begin() + 0x48, out.begin() + 0x50),
            (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  // The data after the header must have changed, or the check above would also pass on an
  // untouched block.
  EXPECT_NE(Bytes(out.begin() + 0x50, out.begin() + 0x60),
            Bytes(rom.begin() + 0x50, rom.begin() + 0x60));
}

// An edit that fits its slot only with the smallest encoder goes in with it, unless --matching;
// one that fits with neither is refused with both sizes. No reference leads to these blocks.
TEST(PackBlocks, AnEditThatFitsOnlyTheSmallestStreamGoesInWithIt) {
  const Bytes edit = Text(3000);
  for (BlockFormat format : kBlockFormats) {
    const std::uint64_t matching = EncodeBlock(format, edit).size();
    const std::uint64_t smallest = EncodeBlock(format, edit, EncodeParse::kSmallest).size();
    ASSERT_LT(smallest, matching) << FormatName(format);
    std::size_t fitting = 0;  // the fewest literals whose block holds the smallest stream
    while (LiteralsBlock(format, fitting).size() < smallest) ++fitting;
    ASSERT_LT(LiteralsBlock(format, fitting).size(), matching) << FormatName(format);
    struct Case {
      std::size_t literals;
      bool matchingOnly;
      bool fits;
    };
    for (const Case& c : {Case{fitting, false, true}, Case{fitting, true, false},
                          Case{fitting - 1, false, false}}) {
      TempDir dir;
      const std::filesystem::path files = dir.Path() / "files";
      std::filesystem::create_directory(files);
      Bytes rom(0x100, 0);
      const Bytes block = LiteralsBlock(format, c.literals);
      Place(rom, 0x40, block);
      rom.resize(0x40 + block.size() + 0x40, 0);
      rom.resize((rom.size() + 3) & ~std::size_t{3});
      WriteFile(BlockFilePath(files, 0x40), edit);
      PackOptions options;
      options.folder = files;
      options.output = dir.Path() / "out";
      options.matching = c.matchingOnly;
      const PackSummary summary = PackBlocks(dir.Write("rom", rom), options);
      const std::string what = std::string(FormatName(format)) + ", " + std::to_string(c.literals) +
                               (c.matchingOnly ? ", matching" : "");
      ASSERT_EQ(summary.written, c.fits) << what;
      const PackedBlock& packed = summary.blocks.at(0);
      EXPECT_EQ(packed.slotSize, block.size()) << what;
      if (c.fits) {
        EXPECT_EQ(packed.status, PackedBlock::Status::kReplaced) << what;
        EXPECT_EQ(packed.encoder, PackEncoder::kSmallest) << what;
        EXPECT_EQ(packed.packedSize, smallest) << what;
        ByteBuffer out;
        const Bytes written = ReadFile(options.output);
        const DecodedBlock decoded = DecodeBlockAt(format, written, 0x40, out);
        EXPECT_EQ(Bytes(decoded.bytes.begin(), decoded.bytes.end()), edit) << what;
        continue;
      }
      EXPECT_FALSE(std::filesystem::exists(options.output)) << what;
      ASSERT_TRUE(packed.error) << what;
      EXPECT_EQ(packed.error->Code(), Fault::kNoReferenceFound) << what;
      EXPECT_EQ(packed.error->Value(), static_cast<std::int64_t>(matching)) << what;
      EXPECT_EQ(packed.error->Second(),
                c.matchingOnly ? std::nullopt
                               : std::optional<std::int64_t>(static_cast<std::int64_t>(smallest)))
          << what;
      EXPECT_EQ(packed.error->Limit(), static_cast<std::int64_t>(block.size())) << what;
    }
  }
}

// A ROM rewritten in place while pack reads it: each run gives one whole ROM or refuses with
// kRomChanged, never a copy that mixes the two. The two differ outside their blocks only, so the
// copy of an untouched folder is the ROM it read.
TEST(PackBlocks, ARomRewrittenWhileItIsReadIsNeverMixed) {
  TempDir dir;
  EditedRom setup;
  MakeEditedRom(setup, 4);
  std::filesystem::remove_all(setup.files);
  std::filesystem::create_directory(setup.files);
  Bytes first = ReadFile(setup.rom);
  first.resize(8u << 20, 0x11);
  Bytes second = first;
  std::fill(second.begin() + 0x10000, second.end(), 0x22);
  WriteFile(setup.rom, first);
  std::atomic<bool> done{false};
  std::thread rewriter([&] {
    for (int i = 0; !done; ++i) {
      std::fstream file(setup.rom, std::ios::in | std::ios::out | std::ios::binary);
      const Bytes& bytes = i % 2 == 0 ? second : first;
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
      file.close();
      // Some runs find the ROM still for long enough to pack it.
      if (i % 4 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  });
  for (int run = 0; run < 20; ++run) {
    PackOptions options;
    options.folder = setup.files;
    options.output = dir.Path() / ("out" + std::to_string(run));
    try {
      ASSERT_TRUE(PackBlocks(setup.rom, options).written);
      const Bytes out = ReadFile(options.output);
      EXPECT_TRUE(out == first || out == second) << "run " << run;
    } catch (const RunError& error) {
      ASSERT_EQ(error.Code(), Fault::kRomChanged) << error.what();
      EXPECT_FALSE(std::filesystem::exists(options.output));
    }
  }
  done = true;
  rewriter.join();
}

}  // namespace
}  // namespace pimbrook::test

namespace pimbrook::test {
namespace {

// No block holds 2 GiB or more: every run refuses such an input with the one fault, and pack does
// before it reads the file (a sparse one here, which reading would spread over 2 GiB of memory).
TEST(BlockInputLimit, EveryRunRefusesWhatNoBlockCanHold) {
  for (const auto& [size, refused] : {std::pair{kLargestBlockInput, false},
                                      {kLargestBlockInput + 1, true},
                                      {std::uint64_t{1} << 32, true}}) {
    try {
      CheckBlockInput(size, "file");
      EXPECT_FALSE(refused) << size;
    } catch (const RunError& error) {
      EXPECT_TRUE(refused) << size;
      EXPECT_EQ(error.Code(), Fault::kInputTooLarge);
      EXPECT_EQ(error.Value(), static_cast<std::int64_t>(size));
      EXPECT_EQ(error.Path(), "file");
    }
  }
  EditedRom setup;
  MakeEditedRom(setup, 2);
  const auto files = FileNamesIn(setup.files);
  std::filesystem::resize_file(setup.files / files[1], kLargestBlockInput + 1);
  const PackSummary summary =
      PackBlocks(setup.rom, {.folder = setup.files, .output = setup.dir.Path() / "out"});
  ASSERT_EQ(summary.blocks.size(), 2u);
  EXPECT_FALSE(summary.written);
  ASSERT_TRUE(summary.blocks[1].error);
  EXPECT_EQ(summary.blocks[1].error->Code(), Fault::kInputTooLarge);
  EXPECT_EQ(summary.blocks[1].error->Path(), setup.files / files[1]);
}

}  // namespace
}  // namespace pimbrook::test
