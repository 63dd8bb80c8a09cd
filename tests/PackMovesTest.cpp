// Pack over ROMs laid out as games lay them out: blocks that level-script load commands point at,
// a Zelda 64 file table, and blocks nothing points at. Each result is loaded back the way the game
// would: through each load command, or through the table.
#include <gtest/gtest.h>

#include <random>

#include "RandomInput.h"
#include "TestSupport.h"
#include "base/BigEndian.h"
#include "formats/BlockFormat.h"
#include "rom/FileTable.h"
#include "rom/N64Checksum.h"
#include "runs/PackBlocks.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;
using Status = PackedBlock::Status;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::uint64_t Align16(std::uint64_t at) {
  return (at + 15) & ~std::uint64_t{15};
}

void Put32(Bytes& rom, std::uint64_t at, std::uint32_t value) {
  StoreBig32(rom.data() + at, value);
}

std::uint32_t Get32(const Bytes& rom, std::uint64_t at) {
  return LoadBig32(rom.data() + at);
}

Bytes Random(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  return RandomBytes(random, size);
}

// What the game gets from the words at `at`: the block at their start, read no further than their
// end; nothing when it does not decode there.
std::optional<Bytes> LoadThrough(const Bytes& rom, std::uint64_t at, BlockFormat format) {
  const std::uint64_t start = Get32(rom, at), end = Get32(rom, at + 4);
  if (end > rom.size() || start >= end) return std::nullopt;
  ByteBuffer out;
  try {
    const DecodedBlock decoded =
        DecodeBlockAt(format, std::span(rom).first(static_cast<std::size_t>(end)), start, out);
    return Bytes(decoded.bytes.begin(), decoded.bytes.end());
  } catch (const RunError&) {
    return std::nullopt;
  }
}

struct Block {
  std::uint64_t offset;
  Bytes data;
  std::vector<std::uint64_t> loads;  // the start words of the load commands that point at it
};

// Yay0 blocks, each pointed at by load commands `18 0C 00 01 start end` in a table at 0x1000,
// in a 6102 ROM of 1.5 MiB: the ROM grows to 2 MiB when a block moves.
struct LoadCommandRom {
  TempDir dir;
  Bytes rom = Bytes(0x180000, 0);
  std::vector<Block> blocks;
  fs::path romPath, files;

  LoadCommandRom() {
    Place(rom, 0, {0x80, 0x37, 0x12, 0x40});
    std::uint64_t command = 0x1000;
    // A, twice: one load ends exactly, one rounded up to 16; B once, rounded up; C by none.
    Add(0x2000, Pattern(700), {0, 16}, command);
    Add(0x3000, Pattern(300), {16}, command);
    Add(0x4000, Pattern(300), {}, command);
    ForgeBootCrc(rom, 0x90BB6CB5);
    romPath = dir.Write("rom", rom);
    files = dir.Path() / "files";
    fs::create_directory(files);
    for (const Block& block : blocks) WriteFile(BlockFilePath(files, block.offset), block.data);
  }

  void Add(std::uint64_t offset, Bytes data, std::vector<std::uint64_t> roundings,
           std::uint64_t& command) {
    const Bytes stream = EncodeBlock(BlockFormat::kYay0, data);
    Place(rom, offset, stream);
    Block block{offset, std::move(data), {}};
    for (std::uint64_t rounding : roundings) {
      const std::uint64_t end = offset + stream.size();
      Place(rom, command, {0x18, 0x0C, 0x00, 0x01});
      Put32(rom, command + 4, static_cast<std::uint32_t>(offset));
      Put32(rom, command + 8, static_cast<std::uint32_t>(rounding ? Align16(end) : end));
      block.loads.push_back(command + 4);
      command += 12;
    }
    blocks.push_back(std::move(block));
  }

  PackSummary Pack(const PackOptions& given = {}) const {
    PackOptions options = given;
    options.folder = files;
    options.output = dir.Path() / "out";
    std::error_code ignored;
    fs::remove(options.output, ignored);
    return PackBlocks(romPath, options);
  }
};

// Every load command leads to a block that decodes to its file; every other byte is the old ROM's,
// but for the replaced slots, the moved blocks' new places, the rewritten words and the checksum.
void ExpectLoadsAndNothingElse(const LoadCommandRom& setup, const PackSummary& summary) {
  const Bytes out = ReadFile(setup.dir.Path() / "out");
  ASSERT_EQ(out.size(), summary.romSize);
  std::vector<bool> mayChange(out.size(), false);
  auto allow = [&](std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t i = from; i < to && i < out.size(); ++i) mayChange[i] = true;
  };
  allow(0x10, 0x18);
  allow(setup.rom.size(), out.size());
  for (const PackedBlock& block : summary.blocks) {
    if (block.status == Status::kReplaced) allow(block.offset, block.offset + block.slotSize);
    if (block.status != Status::kMoved) continue;
    allow(*block.to, Align16(*block.to + block.packedSize));
    for (std::uint64_t at : block.references.value()) allow(at, at + 8);
  }
  for (std::size_t i = 0; i < setup.rom.size(); ++i) {
    if (!mayChange[i]) {
      ASSERT_EQ(out[i], setup.rom[i]) << "at " << i;
    }
  }
  for (const Block& block : setup.blocks) {
    const Bytes file = ReadFile(BlockFilePath(setup.files, block.offset));
    for (std::uint64_t at : block.loads) {
      EXPECT_EQ(LoadThrough(out, at, BlockFormat::kYay0), file) << "load at " << at;
    }
  }
}

TEST(PackMoves, AnUnchangedFolderGivesBackTheRomByteForByte) {
  const LoadCommandRom setup;
  const PackSummary summary = setup.Pack();
  ASSERT_TRUE(summary.written);
  EXPECT_EQ(ReadFile(setup.dir.Path() / "out"), setup.rom);
  EXPECT_EQ(summary.romSize, setup.rom.size());
  EXPECT_FALSE(summary.grew);
}

TEST(PackMoves, ABlockThatGrewMovesPastTheRomsEndAndEveryLoadCommandFollowsIt) {
  const LoadCommandRom setup;
  const Bytes grown = Random(900, 1);
  WriteFile(BlockFilePath(setup.files, 0x2000), grown);
  WriteFile(BlockFilePath(setup.files, 0x3000), Bytes(300, 'b'));  // fits where it is
  const PackSummary summary = setup.Pack();
  ASSERT_TRUE(summary.written);
  ASSERT_EQ(summary.blocks.size(), 3u);
  const PackedBlock& moved = summary.blocks[0];
  EXPECT_EQ(moved.status, Status::kMoved);
  EXPECT_EQ(moved.from, 0x2000u);
  EXPECT_EQ(moved.to, setup.rom.size());
  EXPECT_EQ(moved.references, setup.blocks[0].loads);
  EXPECT_EQ(summary.blocks[1].status, Status::kReplaced);
  EXPECT_EQ(summary.blocks[2].status, Status::kUnchanged);
  EXPECT_EQ(summary.romSize, 2 * kMiB);
  EXPECT_TRUE(summary.grew);
  EXPECT_TRUE(summary.checksumUpdated);
  ExpectLoadsAndNothingElse(setup, summary);
  const Bytes out = ReadFile(setup.dir.Path() / "out");
  // The exact end stays exact; the old block stays for what pack could not see.
  EXPECT_EQ(Get32(out, setup.blocks[0].loads[0] + 4), *moved.to + moved.packedSize);
  EXPECT_EQ(Get32(out, setup.blocks[0].loads[1] + 4), Align16(*moved.to + moved.packedSize));
  const Bytes old = EncodeBlock(BlockFormat::kYay0, setup.blocks[0].data);
  EXPECT_EQ(Bytes(out.begin() + 0x2000, out.begin() + 0x2000 + old.size()), old);
  EXPECT_TRUE(ComputeN64Checksum(out).Matches());
}

struct RefusalCase {
  const char* what;
  std::uint64_t block;
  PackOptions options;
  Fault fault;
};

TEST(PackMoves, ABlockWithNoReferenceOrInPlaceIsRefusedAndNothingWritten) {
  PackOptions inPlace;
  inPlace.inPlace = true;
  const RefusalCase cases[] = {
      {"no reference", 0x4000, {}, Fault::kNoReferenceFound},
      {"in place", 0x2000, inPlace, Fault::kBlockTooLarge},
  };
  for (const RefusalCase& c : cases) {
    const LoadCommandRom setup;
    WriteFile(BlockFilePath(setup.files, c.block), Random(900, 2));
    WriteFile(BlockFilePath(setup.files, 0x3000), Bytes(300, 'b'));
    const PackSummary summary = setup.Pack(c.options);
    EXPECT_FALSE(summary.written) << c.what;
    EXPECT_FALSE(fs::exists(setup.dir.Path() / "out")) << c.what;
    for (const PackedBlock& block : summary.blocks) {
      if (block.offset == c.block) {
        EXPECT_EQ(block.status, Status::kTooLarge) << c.what;
        ASSERT_TRUE(block.error) << c.what;
        EXPECT_EQ(block.error->Code(), c.fault) << c.what;
      } else if (block.offset == 0x3000) {
        EXPECT_EQ(block.status, Status::kWouldReplace) << c.what;
      }
    }
  }
}

// A Zelda 64 layout of 256 KiB: the header and boot files raw, the file table at 0x2000, Yaz0
// files at 0x3000, 0x5000 and 0x6000, a raw file at 0x4000, a file with no bytes, and padding
// after the last file.
struct TableRom {
  TempDir dir;
  Bytes rom = Bytes(0x40000, 0xFF);
  fs::path romPath, files;
  std::uint64_t filesEnd = 0;
  static constexpr std::uint64_t kTable = 0x2000;
  static constexpr std::uint64_t kFiles[] = {0x3000, 0x5000, 0x6000};

  TableRom() {
    std::fill(rom.begin(), rom.begin() + 0x7000, 0);
    Place(rom, 0, {0x80, 0x37, 0x12, 0x40});
    std::uint32_t vrom = 0x2100;
    std::vector<FileTableEntry> entries = {
        {0, 0x1060, 0, 0}, {0x1060, 0x2000, 0x1060, 0}, {0x2000, 0x2100, 0x2000, 0}};
    auto compressed = [&](std::uint64_t offset, const Bytes& data) {
      const Bytes stream = EncodeBlock(BlockFormat::kYaz0, data);
      Place(rom, offset, stream);
      entries.push_back({vrom, static_cast<std::uint32_t>(vrom + data.size()),
                         static_cast<std::uint32_t>(offset),
                         static_cast<std::uint32_t>(Align16(offset + stream.size()))});
      vrom += static_cast<std::uint32_t>(data.size());
      filesEnd = Align16(offset + stream.size());
    };
    compressed(0x3000, Pattern(0x600));
    Place(rom, 0x4000, Random(0x400, 3));
    entries.push_back({vrom, vrom + 0x400, 0x4000, 0});
    vrom += 0x400;
    entries.push_back({vrom, vrom + 0x200, 0xFFFFFFFF, 0xFFFFFFFF});
    vrom += 0x200;
    compressed(0x5000, Bytes(0x800, 'x'));
    compressed(0x6000, Pattern(0x300));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const FileTableEntry& e = entries[i];
      for (std::uint32_t k = 0; k < 4; ++k) {
        Put32(rom, kTable + 16 * i + 4 * k,
              std::array{e.vromStart, e.vromEnd, e.romStart, e.romEnd}[k]);
      }
    }
    romPath = dir.Write("rom", rom);
    files = dir.Path() / "files";
    fs::create_directory(files);
    ByteBuffer out;
    for (std::uint64_t offset : kFiles) {
      const DecodedBlock decoded = DecodeBlockAt(BlockFormat::kYaz0, rom, offset, out);
      WriteFile(BlockFilePath(files, offset), Bytes(decoded.bytes.begin(), decoded.bytes.end()));
    }
  }

  PackSummary Pack() const {
    PackOptions options;
    options.folder = files;
    options.output = dir.Path() / "out";
    return PackBlocks(romPath, options);
  }
};

// Every compressed file, loaded through the table as the game does, is its file's content and
// fills its fixed size; raw files and the padding before the free space are as they were.
void ExpectLoadsThroughTheTable(const TableRom& setup, const Bytes& out) {
  ASSERT_EQ(out.size(), setup.rom.size());
  std::size_t compressed = 0;
  for (std::uint64_t at = TableRom::kTable; Get32(out, at + 4) != 0; at += 16) {
    const FileTableEntry entry{Get32(out, at), Get32(out, at + 4), Get32(out, at + 8),
                               Get32(out, at + 12)};
    if (entry.Raw() && entry.romStart != TableRom::kTable) {
      EXPECT_TRUE(std::equal(out.begin() + entry.romStart, out.begin() + entry.RomEnd(),
                             setup.rom.begin() + entry.romStart))
          << "raw file at " << entry.romStart;
    }
    if (!entry.Compressed()) continue;
    const std::uint64_t named = TableRom::kFiles[compressed++];
    const std::optional<Bytes> loaded = LoadThrough(out, at + 8, BlockFormat::kYaz0);
    ASSERT_TRUE(loaded) << "file " << named;
    EXPECT_EQ(loaded->size(), entry.Size());
    EXPECT_EQ(*loaded, ReadFile(BlockFilePath(setup.files, named))) << "file " << named;
    EXPECT_EQ(entry.romEnd % 16, 0u);
  }
  EXPECT_EQ(compressed, 3u);
}

TEST(PackMoves, InAFileTableAFileThatGrewMovesIntoTheFreeSpaceAndTheTableFollows) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, Bytes>> edits;
    std::vector<Status> statuses;  // of 0x3000, 0x5000, 0x6000
  };
  const Case cases[] = {
      {"unchanged", {}, {Status::kUnchanged, Status::kUnchanged, Status::kUnchanged}},
      {"fits",
       {{0x3000, Bytes(0x600, 'a')}},
       {Status::kReplaced, Status::kUnchanged, Status::kUnchanged}},
      {"grew",
       {{0x5000, Random(0x800, 4)}},
       {Status::kUnchanged, Status::kMoved, Status::kUnchanged}},
      {"two grew",
       {{0x3000, Random(0x600, 5)}, {0x6000, Random(0x300, 6)}},
       {Status::kMoved, Status::kUnchanged, Status::kMoved}},
  };
  for (const Case& c : cases) {
    const TableRom setup;
    for (const auto& [offset, bytes] : c.edits)
      WriteFile(BlockFilePath(setup.files, offset), bytes);
    const PackSummary summary = setup.Pack();
    ASSERT_TRUE(summary.written) << c.what;
    std::vector<Status> statuses;
    for (const PackedBlock& block : summary.blocks) {
      statuses.push_back(block.status);
      // Into the padding after the last file, never past the ROM's end.
      if (block.status == Status::kMoved) {
        EXPECT_GE(*block.to, setup.filesEnd) << c.what;
      }
    }
    EXPECT_EQ(statuses, c.statuses) << c.what;
    EXPECT_EQ(summary.romSize, setup.rom.size()) << c.what;
    const Bytes out = ReadFile(setup.dir.Path() / "out");
    ExpectLoadsThroughTheTable(setup, out);
    if (c.edits.empty()) {
      EXPECT_EQ(out, setup.rom);
    }
  }
}

TEST(PackMoves, InAFileTableAFileOfAnotherSizeIsRefused) {
  const TableRom setup;
  WriteFile(BlockFilePath(setup.files, 0x6000), Pattern(0x301));
  const PackSummary summary = setup.Pack();
  EXPECT_FALSE(summary.written);
  ASSERT_EQ(summary.blocks.size(), 3u);
  ASSERT_TRUE(summary.blocks[2].error);
  EXPECT_EQ(summary.blocks[2].error->Code(), Fault::kSizeFixedByTable);
  EXPECT_EQ(summary.blocks[2].error->Limit(), 0x300);
  EXPECT_FALSE(fs::exists(setup.dir.Path() / "out"));
}

}  // namespace
}  // namespace pimbrook::test
