// Extract, edit, pack: the way back into a ROM, and the header checksum that makes it boot.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "CliSupport.h"
#include "base/BigEndian.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBoot6102 = 0x90BB6CB5;

Bytes RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// A block of literals only: any edit of the same length fits its slot.
Bytes LiteralBlock(const Bytes& data) {
  return MakeBlock(static_cast<std::int32_t>(data.size()), Bytes((data.size() + 31) / 32 * 4, 0xFF),
                   {}, data);
}

// A 6102 ROM with a hand-made block at 0x2000 (its slot is 24 bytes) and literal blocks at
// 0x3000 and 0x4000. Its stored checksum is wrong, as nothing here computes it.
Bytes PackableRom() {
  Bytes rom = RomToFix();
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

// A Yay0 block whose 64 bytes of data leave room at 0x20 for another block: their slots overlap.
Bytes OuterBlock() {
  Bytes outer = MakeRawBlock(8, 20, 0x40, {0xC0, 0, 0, 0});
  outer.resize(0x40, 0);
  outer.insert(outer.end(), {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
  return outer;
}

// Every way a file can fail to go in: overlapping slots (0x5000, 0x5020), a Yay0 block whose slot
// holds a MIO0 block (0x6000, 0x6020), a block under the stored checksum (0x10) and a literal block
// whose name has letters (0xA000).
Bytes RefusalRom() {
  Bytes rom = PackableRom();
  Place(rom, 0x5000, OuterBlock());
  Place(rom, 0x5020, WorkedExampleBlock());
  Place(rom, 0x6000, OuterBlock());
  Place(rom, 0x6020, MakeBlock(8, {0xC0, 0, 0, 0}, {0x30, 0x01}, {0x41, 0x42}, BlockFormat::kMio0));
  Place(rom, 0x10, WorkedExampleBlock());
  Place(rom, 0xA000, LiteralBlock(Pattern(40)));
  ForgeBootCrc(rom, kBoot6102);
  return rom;
}

TEST(CliPack, RefusalsNameTheBlockAndWriteNothing) {
  TempDir dir;
  const fs::path rom = dir.Write("rom", RefusalRom());
  const fs::path files = Extract(dir, rom, "files");
  ASSERT_TRUE(fs::exists(files / "00005020"));
  ASSERT_TRUE(fs::exists(files / "00000010"));
  struct Case {
    std::vector<std::pair<std::string, Bytes>> edits;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> lines;  // the file named, the message
  };
  const Bytes z8(8, 'z');
  const Case cases[] = {
      // Blocks that cannot take their files.
      {{{"00002000", Pattern(100)}},
       {},
       {{"00002000",
         "block 00002000: The block no longer fits: it needs 132 bytes (132 with the smallest "
         "encoder), its slot holds 24, and no reference to it was found"}}},
      {{{"00000010", z8}},
       {},
       {{"00000010",
         "block 00000010: Its new bytes would lie under the header checksum at 0x10..0x17"}}},
      {{{"00005000", z8}},
       {},
       {{"00005000", "block 00005000: Its slot overlaps that of the Yay0 block at 00005020"}}},
      {{{"00005020", z8}},
       {},
       {{"00005020", "block 00005020: Its slot overlaps that of the Yay0 block at 00005000"}}},
      {{{"00006000", z8}},
       {"--format", "yay0"},
       {{"00006000", "block 00006000: Its slot overlaps that of the MIO0 block at 00006020"}}},
      // Files that name no block they may go into; a name past 4 GiB is read, not ignored.
      {{{"0000abcd", Pattern(4)}},
       {},
       {{"0000abcd", "block 0000ABCD: No block at this offset of the ROM"}}},
      {{{"1000A0000", Pattern(4)}},
       {},
       {{"1000A0000", "block 1000A0000: No block at this offset of the ROM"}}},
      {{{"00006020", WorkedExampleOutput()}},
       {"--format", "yay0"},
       {{"00006020",
         "block 00006020: No block of the chosen formats at this offset: the block there is "
         "MIO0"}}},
      {{{"0000a000", Pattern(40)}},
       {},
       {{"0000A000", "Files 0000A000 and 0000a000 name the same block"},
        {"0000a000", "Files 0000A000 and 0000a000 name the same block"}}},
  };
  for (const Case& c : cases) {
    TempDir edit;
    fs::copy(files, edit.Path());
    for (const auto& [name, bytes] : c.edits) WriteFile(edit.Path() / name, bytes);
    std::vector<std::string> args = c.args;
    args.push_back("--force");
    WriteFile(dir.Path() / "out.z64", {'o', 'l', 'd'});
    const Packed packed = Pack(dir, rom, edit.Path(), args);
    const std::string what = c.edits.front().first;
    EXPECT_EQ(packed.result.exitCode, 1) << what;
    std::vector<std::string> lines;
    for (const auto& [name, message] : c.lines) {
      lines.push_back("pimbrook-cli: " + (edit.Path() / name).string() + ": " + message);
    }
    EXPECT_EQ(packed.result.ErrLines(), lines) << what;
    EXPECT_EQ(ReadFile(packed.out), (Bytes{'o', 'l', 'd'})) << what;
    EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"out.z64", "rom"})) << what;
  }
}

// Refused before the ROM is read: an output in the ROM's place, or one that exists already.
TEST(CliPack, AnOutputInTheWayIsRefused) {
  TempDir dir;
  const fs::path rom = dir.Write("rom", PackableRom());
  const fs::path files = Extract(dir, rom, "files");
  const fs::path out = dir.Write("out.z64", {'o', 'l', 'd'});
  const std::pair<fs::path, std::string> cases[] = {
      {rom, "Output would overwrite the input file"},
      {out, "Output file exists (use --force)"},
  };
  for (const auto& [target, message] : cases) {
    const CliResult result = RunCli({"pack", rom.string(), files.string(), "-o", target.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.ErrLines(),
              std::vector<std::string>{"pimbrook-cli: " + target.string() + ": " + message});
  }
  EXPECT_EQ(ReadFile(rom), PackableRom());
  EXPECT_EQ(ReadFile(out), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(
      RunCli({"pack", "-q", rom.string(), files.string(), "-o", out.string(), "--force"}).exitCode,
      0);
  EXPECT_EQ(ReadFile(out), PackableRom());
}

// A link that leads nowhere it can end is one clean line naming the file, among the other
// failures of the run; links named otherwise are not looked at.
TEST(CliPack, ALinkLoopNamedLikeABlockIsReportedCleanly) {
  TempDir dir;
  const fs::path rom = dir.Write("rom", PackableRom());
  const fs::path files = Extract(dir, rom, "files");
  fs::create_symlink("00004000-loop", files / "00004000-loop");
  fs::remove(files / "00004000");
  fs::create_symlink("00004000", files / "00004000");
  const Packed packed = Pack(dir, rom, files);
  EXPECT_EQ(packed.result.exitCode, 1);
  EXPECT_EQ(packed.result.ErrLines(),
            std::vector<std::string>{"pimbrook-cli: " + (files / "00004000").string() +
                                     ": block 00004000: Too many levels of symbolic links"});
  EXPECT_FALSE(fs::exists(packed.out));
}

// Each entry named like a block that is not a regular file is one line of its own; the run writes
// nothing.
TEST(CliPack, EntriesNamedLikeABlockThatAreNotFilesAreEachReported) {
  TempDir dir;
  const fs::path rom = dir.Write("rom", PackableRom());
  const fs::path files = Extract(dir, rom, "files");
  fs::remove(files / "00002000");
  fs::create_directory(files / "00002000");
  fs::remove(files / "00003000");
  ASSERT_EQ(::mkfifo((files / "00003000").c_str(), 0600), 0);
  fs::remove(files / "00004000");
  fs::create_symlink("/dev/zero", files / "00004000");
  fs::create_directory(dir.Path() / "folder");
  fs::create_directory_symlink(dir.Path() / "folder", files / "00005000");
  fs::create_symlink(files / "missing", files / "00006000");
  const Packed packed = Pack(dir, rom, files);
  EXPECT_EQ(packed.result.exitCode, 1);
  const std::string at = "pimbrook-cli: " + files.string() + "/";
  EXPECT_EQ(packed.result.ErrLines(),
            (std::vector<std::string>{at + "00002000: block 00002000: Not a regular file",
                                      at + "00003000: block 00003000: Not a regular file",
                                      at + "00004000: block 00004000: Not a regular file",
                                      at + "00005000: block 00005000: Not a regular file",
                                      at + "00006000: block 00006000: File not found"}));
  EXPECT_FALSE(fs::exists(packed.out));
}

// PackableRom with a load command at 0x1000 that points at the block at 0x3000.
Bytes ReferencedRom() {
  Bytes rom = PackableRom();
  Place(rom, 0x1000, {0x18, 0x0C, 0x00, 0x01});
  StoreBig32(&rom[0x1004], 0x3000);
  StoreBig32(&rom[0x1008], 0x3000 + 16 + 28 + 200);
  return rom;
}

// A block that fits nowhere in its slot moves past the ROM's end; --in-place refuses it, and a
// refused run says what would have been done.
TEST(CliPack, ABlockThatGrewMovesAndTheReportSaysWhere) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string block;   // 00003000's object, from its status on
    std::string report;  // the stderr lines that are not the checksum's, or the error
  };
  const std::string at = "\"offset\": 12288, \"fileName\": \"00003000\", \"format\": \"Yay0\", ";
  const Case cases[] = {
      {{},
       0,
       "\"status\": \"moved\", \"slotSize\": 244, \"oldSize\": 200, \"newSize\": 600, ",
       "block 00003000 moved to 0x00101000, references rewritten: 1\n"
       "the ROM grew to 2097152 bytes (2 MiB)\n"},
      {{"--in-place"},
       1,
       "\"status\": \"too-large\", \"slotSize\": 244, \"oldSize\": 200, \"newSize\": 600, ",
       "block 00003000: The block no longer fits"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path rom = dir.Write("rom", ReferencedRom());
    const fs::path files = Extract(dir, rom, "files");
    WriteFile(files / "00003000", RandomBytes(600));
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const Packed packed = Pack(dir, rom, files, args);
    EXPECT_EQ(packed.result.exitCode, c.exitCode) << packed.result.err;
    EXPECT_NE(packed.result.out.find(at + c.block), std::string::npos) << packed.result.out;
    EXPECT_NE(packed.result.err.find(c.report), std::string::npos) << packed.result.err;
    if (c.exitCode != 0) {
      EXPECT_FALSE(fs::exists(packed.out));
      continue;
    }
    EXPECT_NE(packed.result.out.find("\"from\": 12288, \"to\": 1052672, \"references\": [4100]}"),
              std::string::npos)
        << packed.result.out;
    EXPECT_NE(packed.result.out.find("\"romSize\": 2097152,"), std::string::npos);
    const Bytes out = ReadFile(packed.out);
    EXPECT_EQ(LoadBig32(&out[0x1004]), 0x101000u);
    EXPECT_EQ(RunCli({"checksum", packed.out.string()}).exitCode, 0);
    const fs::path again = Extract(dir, packed.out, "again");
    EXPECT_EQ(ReadFile(again / "00101000"), ReadFile(files / "00003000"));
  }
}

// A refused run's --json claims nothing: the blocks that would have moved or been replaced say so.
TEST(CliPack, ARefusedRunSaysWhatWouldHaveBeenDone) {
  TempDir dir;
  const fs::path rom = dir.Write("rom", ReferencedRom());
  const fs::path files = Extract(dir, rom, "files");
  WriteFile(files / "00003000", RandomBytes(600));
  WriteFile(files / "00004000", Bytes(64, 'y'));
  WriteFile(files / "00002000", Pattern(100));  // fits nowhere: no reference leads to it
  const Packed packed = Pack(dir, rom, files, {"--json"});
  EXPECT_EQ(packed.result.exitCode, 1);
  for (const std::string& part : {std::string("\"written\": false"),
                                  std::string("\"fileName\": \"00003000\", \"format\": \"Yay0\", "
                                              "\"status\": \"would-move\""),
                                  std::string("\"fileName\": \"00004000\", \"format\": \"Yay0\", "
                                              "\"status\": \"would-replace\"")}) {
    EXPECT_NE(packed.result.out.find(part), std::string::npos) << part << "\n" << packed.result.out;
  }
  EXPECT_EQ(packed.result.out.find("\"moved\""), std::string::npos);
  EXPECT_FALSE(fs::exists(packed.out));
}

// An edit that fits its slot only with the smallest encoder: replaced with it and counted, or
// with --matching refused with the matching stream's size.
TEST(CliPack, TheSmallestEncoderIsTheFallbackUnlessMatchingOnly) {
  const Bytes edit = Text(3000);
  const std::size_t smallest = EncodeBlock(BlockFormat::kYay0, edit, EncodeParse::kSmallest).size();
  std::size_t literals = 0;
  while (LiteralsBlock(BlockFormat::kYay0, literals).size() < smallest) ++literals;
  Bytes image(0x100, 0);
  const Bytes block = LiteralsBlock(BlockFormat::kYay0, literals);
  Place(image, 0x40, block);
  image.resize((0x40 + block.size() + 0x43) & ~std::size_t{3}, 0);
  TempDir dir;
  const fs::path rom = dir.Write("rom", image);
  const fs::path files = Extract(dir, rom, "files");
  WriteFile(files / "00000040", edit);
  const Packed packed = Pack(dir, rom, files, {"--json"});
  ASSERT_EQ(packed.result.exitCode, 0) << packed.result.err;
  EXPECT_NE(packed.result.err.find("blocks that needed the smallest encoder: 1\n"),
            std::string::npos)
      << packed.result.err;
  EXPECT_NE(packed.result.out.find("\"status\": \"replaced\", \"slotSize\": " +
                                   std::to_string(block.size())),
            std::string::npos);
  EXPECT_NE(packed.result.out.find("\"encoder\": \"smallest\"}"), std::string::npos)
      << packed.result.out;
  EXPECT_EQ(ReadFile(Extract(dir, packed.out, "again") / "00000040"), edit);

  const std::size_t matching = EncodeBlock(BlockFormat::kYay0, edit).size();
  const Packed refused = Pack(dir, rom, files, {"--matching", "--force"});
  EXPECT_EQ(refused.result.exitCode, 1);
  EXPECT_EQ(refused.result.ErrLines(),
            std::vector<std::string>{"pimbrook-cli: " + (files / "00000040").string() +
                                     ": block 00000040: The block no longer fits: it needs " +
                                     std::to_string(matching) + " bytes, its slot holds " +
                                     std::to_string(block.size()) +
                                     ", and no reference to it was found"});
}

// One run finds every file that cannot go in, each on its own line in ROM order with its numbers,
// and --json gives each its object with a status and the reason.
TEST(CliPack, EveryFailingBlockIsReportedInOneRun) {
  TempDir dir;
  const fs::path rom = dir.Write("rom", RefusalRom());
  const fs::path files = Extract(dir, rom, "files");
  WriteFile(files / "00002000", Pattern(100));
  WriteFile(files / "00003000", Pattern(600));
  WriteFile(files / "00004000", Bytes(64, 'y'));  // fits: not reported
  WriteFile(files / "00005000", Bytes(8, 'z'));
  WriteFile(files / "0000abcd", Pattern(4));
  const Packed packed = Pack(dir, rom, files, {"--json"});
  EXPECT_EQ(packed.result.exitCode, 1);
  const std::string at = "pimbrook-cli: " + files.string() + "/";
  EXPECT_EQ(
      packed.result.ErrLines(),
      (std::vector<std::string>{
          at + "00002000: block 00002000: The block no longer fits: it needs 132 bytes (132 with "
               "the smallest encoder), its slot holds 24, and no reference to it was found",
          at + "00003000: block 00003000: The block no longer fits: it needs 314 bytes (314 with "
               "the smallest encoder), its slot holds 244, and no reference to it was found",
          at + "00005000: block 00005000: Its slot overlaps that of the Yay0 block at 00005020",
          at + "0000abcd: block 0000ABCD: No block at this offset of the ROM"}));
  EXPECT_FALSE(fs::exists(packed.out));
  const std::string& json = packed.result.out;
  for (const std::string& object : {
           std::string("{\"offset\": 8192, \"fileName\": \"00002000\", \"format\": \"Yay0\", "
                       "\"status\": \"too-large\", \"slotSize\": 24, \"oldSize\": 8, "
                       "\"newSize\": 100, \"packedSize\": 132, \"reason\": \"The block no "
                       "longer fits: it needs 132 bytes (132 with the smallest encoder), its slot "
                       "holds 24, and no reference to it was found\"}"),
           std::string("\"fileName\": \"00004000\", \"format\": \"Yay0\", \"status\": "
                       "\"would-replace\""),
           std::string("{\"offset\": 20480, \"fileName\": \"00005000\", \"format\": \"Yay0\", "
                       "\"status\": \"error\""),
           std::string("{\"offset\": 43981, \"fileName\": \"0000abcd\", \"format\": null, "
                       "\"status\": \"error\", \"slotSize\": 0, \"oldSize\": 0, \"newSize\": 0, "
                       "\"packedSize\": 0, \"reason\": \"No block at this offset of the ROM\"}"),
       }) {
    EXPECT_NE(json.find(object), std::string::npos) << object << "\n" << json;
  }
}

// The JSON names the output, whether it was written, and what became of the checksum.
TEST(CliPack, JsonSaysWhereTheRomWentAndWhatBecameOfTheChecksum) {
  TempDir dir;
  Bytes unknownBoot = PackableRom();
  ForgeBootCrc(unknownBoot, 0x12345678);
  struct Case {
    Bytes rom;
    Bytes edit;  // the new bytes of 00003000
    std::string head;
  };
  const Case cases[] = {
      {PackableRom(), Bytes(200, 'e'),
       "\"written\": true, \"checksum\": {\"status\": \"updated\", \"bootCode\": \"6102\"}"},
      {PackableRom(), Pattern(200),
       "\"written\": true, \"checksum\": {\"status\": \"left\", \"reason\": \"no block was "
       "replaced\"}"},
      {unknownBoot, Bytes(200, 'e'),
       "\"written\": true, \"checksum\": {\"status\": \"left\", \"reason\": \"unknown boot "
       "code (CRC-32 12345678 of 0x40..0x1000)\"}"},
      {PackableRom(), Pattern(900),
       "\"written\": false, \"checksum\": {\"status\": \"left\", \"reason\": \"nothing was "
       "written\"}"},
  };
  for (const Case& c : cases) {
    TempDir work;
    const fs::path rom = work.Write("rom", c.rom);
    const fs::path files = Extract(work, rom, "files");
    WriteFile(files / "00003000", c.edit);
    const Packed packed = Pack(work, rom, files, {"--json", "-q"});
    EXPECT_TRUE(packed.result.out.starts_with("{\"output\": \"" + packed.out.string() + "\", " +
                                              c.head +
                                              ", \"romSize\": 1052672,\n \"blocks\": [\n  {"))
        << packed.result.out;
    EXPECT_TRUE(packed.result.out.ends_with("}\n]}\n")) << packed.result.out;
  }
}

}  // namespace
}  // namespace pimbrook::test
