// Extract, edit, pack: the way back into a ROM, and the header checksum that makes it boot.
#include <gtest/gtest.h>

#include <filesystem>

#include "CliSupport.h"
#include "base/BigEndian.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRomSize = 0x101000;  // long enough to carry a checksum
constexpr std::uint32_t kBoot6102 = 0x90BB6CB5;

// A block of literals only: any edit of the same length fits its slot.
Bytes LiteralBlock(const Bytes& data) {
  return MakeBlock(static_cast<std::int32_t>(data.size()), Bytes((data.size() + 31) / 32 * 4, 0xFF),
                   {}, data);
}

// A 6102 ROM with a hand-made block at 0x2000 (its slot is 24 bytes) and literal blocks at
// 0x3000 and 0x4000. Its stored checksum is wrong, as nothing here computes it.
Bytes PackableRom() {
  Bytes rom(kRomSize, 0);
  Place(rom, 0, {0x80, 0x37, 0x12, 0x40});
  ForgeBootCrc(rom, kBoot6102);
  Place(rom, 0x2000, WorkedExampleBlock());
  Place(rom, 0x3000, LiteralBlock(Pattern(200)));
  Place(rom, 0x4000, LiteralBlock(Bytes(64, 'x')));
  return rom;
}

struct Packed {
  CliResult result;
  fs::path out;
};

Packed Pack(const TempDir& dir, const fs::path& rom, const fs::path& files,
            std::vector<std::string> extra = {}) {
  const fs::path out = dir.Path() / "out.z64";
  std::vector<std::string> args{"pack", rom.string(), files.string(), "-o", out.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return {RunCli(args), out};
}

fs::path Extract(const TempDir& dir, const fs::path& rom, const std::string& name) {
  const fs::path files = dir.Path() / name;
  EXPECT_EQ(RunCli({"extract", "-q", rom.string(), "-o", files.string()}).exitCode, 0);
  return files;
}

TEST(CliPack, AnUntouchedFolderGivesBackTheRomInEveryByteOrder) {
  for (Order order : {Order::kBigEndian, Order::kByteSwapped, Order::kLittleEndian}) {
    TempDir dir;
    const Bytes image = InOrder(PackableRom(), order);
    const fs::path rom = dir.Write("rom", image);
    const Packed packed = Pack(dir, rom, Extract(dir, rom, "files"));
    EXPECT_EQ(packed.result.exitCode, 0) << packed.result.err;
    EXPECT_EQ(ReadFile(packed.out), image);
    EXPECT_NE(packed.result.err.find("checksum left as it was: no block was replaced"),
              std::string::npos);
  }
}

// The edited block comes back from the new ROM, the slot's tail is zero, the checksum agrees, and
// every other byte is the ROM's, in the ROM's own byte order.
TEST(CliPack, AnEditThatFitsIsEncodedIntoItsSlot) {
  for (Order order : {Order::kBigEndian, Order::kByteSwapped}) {
    TempDir dir;
    const Bytes big = PackableRom();
    const fs::path rom = dir.Write("rom", InOrder(big, order));
    const fs::path files = Extract(dir, rom, "files");
    const Bytes edited(200, 'e');
    WriteFile(files / "00003000", edited);
    const Packed packed = Pack(dir, rom, files, {"--json"});
    ASSERT_EQ(packed.result.exitCode, 0) << packed.result.err;
    EXPECT_NE(packed.result.err.find("checksum updated (6102)"), std::string::npos);
    EXPECT_NE(packed.result.out.find("\"offset\": 12288, \"fileName\": \"00003000\", \"format\": "
                                     "\"Yay0\", \"status\": \"replaced\", \"slotSize\": 244, "
                                     "\"oldSize\": 200, \"newSize\": 200"),
              std::string::npos)
        << packed.result.out;
    EXPECT_EQ(RunCli({"checksum", packed.out.string()}).exitCode, 0);

    const fs::path again = Extract(dir, packed.out, "again");
    EXPECT_EQ(ReadFile(again / "00003000"), edited);
    EXPECT_EQ(ReadFile(again / "00002000"), WorkedExampleOutput());
    const Bytes out = InOrder(ReadFile(packed.out), order);  // back to big-endian
    ASSERT_EQ(out.size(), big.size());
    const std::size_t newEnd = 0x3000 + 16 + 4 + 4 + 4;  // header, mask, link, chunk: 'e' x 3
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (i >= 0x10 && i < 0x18) continue;
      if (i >= newEnd && i < 0x3000 + 244) {
        ASSERT_EQ(out[i], 0) << std::hex << i;
      } else if (i < 0x3000 || i >= newEnd) {
        ASSERT_EQ(out[i], big[i]) << std::hex << i;
      }
    }
  }
}

// A block whose data holds another block's signature: their slots overlap.
Bytes OverlappingRom() {
  Bytes rom = PackableRom();
  Bytes outer = MakeRawBlock(8, 20, 0x40, {0xC0, 0, 0, 0});
  outer.resize(0x40, 0);
  outer.insert(outer.end(), {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
  Place(rom, 0x5000, outer);
  Place(rom, 0x5020, WorkedExampleBlock());
  return rom;
}

TEST(CliPack, RefusalsNameTheBlockAndWriteNothing) {
  TempDir dir;
  const fs::path rom = dir.Write("rom", OverlappingRom());
  const fs::path files = Extract(dir, rom, "files");
  ASSERT_TRUE(fs::exists(files / "00005020"));
  struct Case {
    std::string file;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      {"00002000", Pattern(100),
       "block 00002000: The block no longer fits: it needs 132 bytes, its slot holds 24"},
      {"0000abcd", Pattern(4), "block 0000ABCD: No block at this offset of the ROM"},
      {"00005000", Bytes(8, 'z'),
       "block 00005000: Its slot overlaps that of the block at 00005020"},
      {"00005020", Bytes(8, 'z'),
       "block 00005020: Its slot overlaps that of the block at 00005000"},
  };
  for (const Case& c : cases) {
    TempDir edit;
    fs::copy(files, edit.Path());
    WriteFile(edit.Path() / c.file, c.bytes);
    WriteFile(dir.Path() / "out.z64", {'o', 'l', 'd'});
    const Packed packed = Pack(dir, rom, edit.Path());
    EXPECT_EQ(packed.result.exitCode, 1) << c.file;
    EXPECT_EQ(packed.result.ErrLines(),
              std::vector<std::string>{"pimbrook-cli: " + (edit.Path() / c.file).string() + ": " +
                                       c.message});
    EXPECT_EQ(ReadFile(packed.out), (Bytes{'o', 'l', 'd'})) << c.file;
    EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"out.z64", "rom"})) << c.file;
  }
  const CliResult onItself = RunCli({"pack", rom.string(), files.string(), "-o", rom.string()});
  EXPECT_EQ(onItself.ErrLines(),
            std::vector<std::string>{"pimbrook-cli: " + rom.string() +
                                     ": Output would overwrite the input file"});
  EXPECT_EQ(ReadFile(rom), OverlappingRom());
}

TEST(CliPack, ChecksumFixWritesThePairInTheRomsOwnOrder) {
  for (Order order : {Order::kBigEndian, Order::kByteSwapped, Order::kLittleEndian}) {
    TempDir dir;
    const Bytes image = InOrder(PackableRom(), order);
    const fs::path rom = dir.Write("rom", image);
    const CliResult before = RunCli({"checksum", rom.string()});
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_NE(before.out.find("boot code: 6102"), std::string::npos) << before.out;
    EXPECT_NE(before.out.find("checksum differs"), std::string::npos);
    EXPECT_EQ(RunCli({"checksum", "--fix", "-q", rom.string()}).exitCode, 0);
    const CliResult after = RunCli({"checksum", rom.string()});
    EXPECT_EQ(after.exitCode, 0) << after.out;
    EXPECT_NE(after.out.find("checksum agrees"), std::string::npos);
    const Bytes fixed = InOrder(ReadFile(rom), order);
    const Bytes original = PackableRom();
    for (std::size_t i = 0; i < fixed.size(); ++i) {
      if (i < 0x10 || i >= 0x18) {
        ASSERT_EQ(fixed[i], original[i]) << std::hex << i;
      }
    }
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"rom"});
  }
}

TEST(CliPack, ChecksumSaysWhyItCannotBeComputed) {
  TempDir dir;
  Bytes shortRom = PackableRom();
  shortRom.resize(0x2000);
  Bytes unknown = PackableRom();
  ForgeBootCrc(unknown, 0x12345678);
  const std::pair<fs::path, std::string> cases[] = {
      {dir.Write("short", shortRom), "the ROM is shorter than 0x101000 bytes"},
      {dir.Write("unknown", unknown), "unknown boot code (CRC-32 12345678 of 0x40..0x1000)"},
      {dir.Write("plain", Bytes(kRomSize, 0)), "no N64 header (80 37 12 40) at the start"},
  };
  for (const auto& [rom, why] : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"checksum", rom.string()},
          std::vector<std::string>{"checksum", "--fix", rom.string()}}) {
      const CliResult result = RunCli(args);
      EXPECT_EQ(result.exitCode, 1);
      ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
      EXPECT_TRUE(result.ErrLines()[0].starts_with("pimbrook-cli: " + rom.string() +
                                                   ": Checksum cannot be computed: " + why))
          << result.err;
    }
  }
}

}  // namespace
}  // namespace pimbrook::test
