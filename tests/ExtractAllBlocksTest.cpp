/*
 * Drives whole extractions over small ROMs built in memory and checks the three things a run
 * leaves behind: the calls made on the status sink, the fault it ended with and the files in the
 * folder. Most tests go through RunExtraction, which turns a thrown RunError into a value, so
 * completed and failed runs are compared alike. Block files are named by the block's offset in
 * eight hex digits, which is why a block placed at 0x10 is looked for as 00000010. The ROM often
 * lies in the output folder itself and then shows up in the file lists.
 */
#include "StatusReport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/RunError.h"

namespace pimbrook::test {
namespace {

using Calls = std::vector<std::string>;
// What WorkedExampleBlock decodes to, wherever in a ROM it is placed.
const Bytes kAbab{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42};

struct Outcome {
  Calls calls;
  FaultSeen error;  // none when the run completed
};

// The sink lives outside the try block, so the calls made before a fault are still returned with
// it. Exceptions other than RunError pass through and fail the test.
Outcome RunExtraction(const std::filesystem::path& rom, const std::filesystem::path& outputFolder) {
  RecordingSink sink;
  try {
    ExtractShowingStatus(rom, sink, outputFolder);
  } catch (const RunError& error) {
    return {sink.calls, Seen(error)};
  }
  return {sink.calls, kNoFault};
}

// The block takes 24 bytes, so it fills 16 to 40 and zeros pad the ROM to 64, a multiple of 4 as
// the scan requires.
Bytes SixtyFourByteRom() {
  Bytes rom(16, 0);
  Place(rom, 16, WorkedExampleBlock());
  rom.resize(64, 0);
  return rom;
}

TEST(ExtractAllBlocks, WritesTheWorkedExampleAndReportsInOrder) {
  TempDir dir;
  Outcome outcome = RunExtraction(dir.Write("rom.z64", SixtyFourByteRom()), dir.Path());
  EXPECT_EQ(outcome.error, kNoFault);
  // The count is the position just past the signature: 16 + 4 = 20. In a completed run there is
  // one opening repaint, then two calls for each signature found and two for each block extracted,
  // here 1 + 2 + 2 = 5.
  EXPECT_EQ(outcome.calls, (Calls{"repaint", "set:20 from 64 bytes checked", "repaint", "repaint",
                                  "set:Extracting..."}));
  EXPECT_EQ(ReadFile(dir.Path() / "00000010"), kAbab);
}

struct RomCase {
  const char* name;
  Bytes rom;
  Calls calls;
  FaultSeen error;
  std::vector<std::string> files;
};

TEST(ExtractAllBlocks, SmallRoms) {
  Bytes atZero = WorkedExampleBlock();
  // Signatures count only at multiples of 4, so this one is passed over without a status or a
  // fault.
  Bytes offsetTwo{0, 0, 'Y', 'a', 'y', '0', 0, 0};
  // The signature at 0 is reported before the two leftover bytes raise the fault, so the length is
  // not checked up front. The fault comes before extraction starts, and no block file appears.
  Bytes sixBytes{'Y', 'a', 'y', '0', 0, 0};
  // A bare 16-byte header with size 0 is a valid block: it still gets its own file, with nothing
  // in it.
  Bytes emptyBlock = MakeBlock(0, {}, {}, {});
  const RomCase cases[] = {
      {"empty", {}, {"repaint"}, kNoFault, {"rom"}},
      {"no signature", Bytes(64, 0x11), {"repaint"}, kNoFault, {"rom"}},
      {"signature at offset 2", offsetTwo, {"repaint"}, kNoFault, {"rom"}},
      {"length not a multiple of 4",
       sixBytes,
       {"repaint", "set:4 from 6 bytes checked"},
       Fault::kUnalignedSize,
       {"rom"}},
      {"signature at offset 0",
       atZero,
       {"repaint", "set:4 from 24 bytes checked", "repaint", "repaint", "set:Extracting..."},
       kNoFault,
       {"00000000", "rom"}},
      {"size 0 gives an empty file",
       emptyBlock,
       {"repaint", "set:4 from 16 bytes checked", "repaint", "repaint", "set:Extracting..."},
       kNoFault,
       {"00000000", "rom"}},
  };
  for (const RomCase& c : cases) {
    TempDir dir;
    Outcome outcome = RunExtraction(dir.Write("rom", c.rom), dir.Path());
    EXPECT_EQ(outcome.calls, c.calls) << c.name;
    EXPECT_EQ(outcome.error, c.error) << c.name;
    EXPECT_EQ(dir.FileNames(), c.files) << c.name;
  }
}

TEST(ExtractAllBlocks, TwoBlocksEachFromItsOwnBytes) {
  Bytes rom(0x400, 0);
  // Mask 0x80 gives one literal, 0x5A, then a link. In 0x5000 the top nibble 5 means 5 + 2 = 7
  // bytes from distance 1, but only 5 fit the declared size of 6, so the copy must be cut there.
  Bytes second = MakeBlock(6, {0x80}, {0x50, 0x00}, {0x5A});
  Place(rom, 0x40, WorkedExampleBlock());
  Place(rom, 0x200, second);
  TempDir dir;
  Outcome outcome = RunExtraction(dir.Write("rom", rom), dir.Path());
  EXPECT_EQ(outcome.error, kNoFault);
  // Both signatures are reported before the first block is extracted: 0x40 + 4 = 68 and 0x200 + 4
  // = 516.
  EXPECT_EQ(outcome.calls, (Calls{"repaint", "set:68 from 1024 bytes checked", "repaint",
                                  "set:516 from 1024 bytes checked", "repaint", "repaint",
                                  "set:Extracting...", "repaint", "set:Extracting..."}));
  EXPECT_EQ(ReadFile(dir.Path() / "00000040"), kAbab);
  EXPECT_EQ(ReadFile(dir.Path() / "00000200"), Bytes(6, 0x5A));
}

TEST(ExtractAllBlocks, StraySignatureInsideBlockData) {
  // The block's literals hold "Yay0" at an aligned offset, followed by a negative size.
  Bytes literals{'Y', 'a', 'y', '0', 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes block = MakeBlock(8, {0xFF, 0, 0, 0}, {}, literals);  // chunk starts at 0x14
  Bytes rom(8, 0);
  Place(rom, 8, block);  // the stray lands at 8 + 0x14 = 0x1C
  rom.resize(0x40, 0);
  TempDir dir;
  Outcome outcome = RunExtraction(dir.Write("rom", rom), dir.Path());
  // The scan does not skip over a found block's data, so the stray counts as a second block. Its
  // size 0xFFFFFFFF reads as -1 and ends the run, after the real block at 8 has been written.
  EXPECT_EQ(outcome.error, FaultSeen(Flaw::kBelowRange, BlockPart::kSize));
  EXPECT_EQ(ReadFile(dir.Path() / "00000008"), literals);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "0000001C"));
}

TEST(ExtractAllBlocks, RerunTruncatesEarlierOutput) {
  TempDir dir;
  // Longer than the 8 bytes to come, so a file overwritten without being cut would keep a tail of
  // 0x99.
  dir.Write("00000010", Bytes(300, 0x99));
  std::filesystem::path rom = dir.Write("rom", SixtyFourByteRom());
  EXPECT_EQ(RunExtraction(rom, dir.Path()).error, kNoFault);
  EXPECT_EQ(RunExtraction(rom, dir.Path()).error, kNoFault);
  EXPECT_EQ(ReadFile(dir.Path() / "00000010"), kAbab);
}

TEST(ExtractAllBlocks, DefaultsToTheWorkingDirectory) {
  TempDir dir;
  std::filesystem::path rom = dir.Write("rom", SixtyFourByteRom());
  {
    const InFolder here(dir.Path());
    RecordingSink sink;
    // With no folder argument the output must land in the current directory of the process.
    ExtractShowingStatus(rom, sink);
  }
  EXPECT_EQ(ReadFile(dir.Path() / "00000010"), kAbab);
}

// An immutable file refuses opening for writing even to root; reading it must still work.
TEST(ExtractAllBlocks, ReadOnlyRomExtracts) {
  TempDir dir;
  std::filesystem::path rom = dir.Write("rom", SixtyFourByteRom());
  const std::string lock = "chattr +i '" + rom.string() + "' 2>/dev/null";
  // chattr fails without the privilege or on a file system that lacks the flag, and then there is
  // nothing to test.
  if (std::system(lock.c_str()) != 0) GTEST_SKIP() << "cannot make the ROM immutable here";
  Outcome outcome = RunExtraction(rom, dir.Path());
  // An immutable file cannot be deleted even by root, so the flag must come off before the
  // temporary folder goes away.
  std::system(("chattr -i '" + rom.string() + "'").c_str());
  EXPECT_EQ(outcome.error, kNoFault);
  EXPECT_EQ(ReadFile(dir.Path() / "00000010"), kAbab);
}

TEST(ExtractAllBlocks, FileErrors) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "folder");
  struct Case {
    std::filesystem::path rom;
    FaultSeen error;
  };
  // A missing file and a missing parent folder give different faults, while a folder and a device
  // both exist but are not regular files.
  const Case cases[] = {
      {dir.Path() / "missing.z64", Fault::kNotFound},
      {dir.Path() / "no-such-folder" / "rom.z64", Fault::kFolderNotFound},
      {dir.Path() / "folder", Fault::kNotRegularFile},
      {"/dev/null", Fault::kNotRegularFile},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunExtraction(c.rom, dir.Path());
    EXPECT_EQ(outcome.error, c.error) << c.rom;
    // Even an empty ROM gives one repaint, so no calls at all means the ROM is opened and checked
    // before the status is touched.
    EXPECT_TRUE(outcome.calls.empty()) << c.rom;
  }
}

// A link named like a block would otherwise lead the write out of the folder.
TEST(ExtractAllBlocks, ALinkNamedLikeABlockIsReplacedNotFollowed) {
  TempDir dir;
  const std::filesystem::path victim = dir.Write("victim.txt", {'k', 'e', 'e', 'p'});
  std::filesystem::create_directory(dir.Path() / "out");
  // The target is resolved from the link's own folder, so it leads from out to the victim beside
  // it.
  if (!MakeSymlink("../victim.txt", dir.Path() / "out" / "00000010")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  Outcome outcome = RunExtraction(dir.Write("rom", SixtyFourByteRom()), dir.Path() / "out");
  EXPECT_EQ(outcome.error, kNoFault);
  EXPECT_EQ(ReadFile(victim), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.Path() / "out" / "00000010"));
  EXPECT_EQ(ReadFile(dir.Path() / "out" / "00000010"), kAbab);
}

// A ROM named like one of its own output files is left whole: the run stops before replacing it.
// A link to it named so is replaced, and the ROM stays as it was.
TEST(ExtractAllBlocks, NeverWritesOverTheRom) {
  TempDir dir;
  Bytes rom(0x10, 0);
  Place(rom, 0x10, WorkedExampleBlock());
  rom.resize(0x40, 0);
  // The block at 0x10 would be written to 00000010, which is the ROM's own name in the same
  // folder.
  const std::filesystem::path romPath = dir.Write("00000010", rom);
  EXPECT_EQ(RunExtraction(romPath, dir.Path()).error, Fault::kOutputIsInput);
  EXPECT_EQ(ReadFile(romPath), rom);
  std::filesystem::create_directory(dir.Path() / "links");
  if (!MakeSymlink(romPath, dir.Path() / "links" / "00000010")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  EXPECT_EQ(RunExtraction(romPath, dir.Path() / "links").error, kNoFault);
  EXPECT_EQ(ReadFile(romPath), rom);
  EXPECT_EQ(ReadFile(dir.Path() / "links" / "00000010"), kAbab);
}

TEST(ExtractAllBlocks, MissingOutputFolder) {
  TempDir dir;
  Outcome outcome = RunExtraction(dir.Write("rom", SixtyFourByteRom()), dir.Path() / "gone");
  EXPECT_EQ(outcome.error, Fault::kFolderNotFound);
}

TEST(ExtractAllBlocks, KeepsEverySignatureBeyondAHundredThousand) {
  // Every unit is a signature; the first block's header points far past the end.
  constexpr std::size_t kCount = 100'001;
  Bytes rom(4 * kCount);
  // The index stays within 0 to 3 and never reaches the literal's terminating zero.
  for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = "Yay0"[i % 4];
  TempDir dir;
  Outcome outcome = RunExtraction(dir.Write("rom", rom), dir.Path());
  EXPECT_EQ(outcome.error, FaultSeen(Flaw::kPastEnd, BlockPart::kMaskStream));
  // One opening repaint, two calls for each signature and two for starting the first block, which
  // then fails.
  ASSERT_EQ(outcome.calls.size(), 2 * kCount + 3);
  // Index 1 holds the first count and each further signature adds 2, so the last one is at 2 *
  // kCount - 1. It equals the ROM's length because the last signature ends there.
  EXPECT_EQ(outcome.calls[2 * kCount - 1], "set:400004 from 400004 bytes checked");
}

TEST(ExtractAllBlocks, ReadsEveryByteOrderAsBigEndian) {
  Bytes big(0x60, 0);
  Place(big, 0, {0x80, 0x37, 0x12, 0x40});
  Place(big, 0x40, WorkedExampleBlock());
  // The opening word tells the byte order. Offsets, counts and decoded bytes must come out as for
  // the big-endian image, although the stored bytes differ.
  for (const Bytes& rom :
       {big, InOrder(big, Order::kByteSwapped), InOrder(big, Order::kLittleEndian)}) {
    TempDir dir;
    Outcome outcome = RunExtraction(dir.Write("rom", rom), dir.Path());
    EXPECT_EQ(outcome.calls[1], "set:68 from 96 bytes checked");
    EXPECT_EQ(ReadFile(dir.Path() / "00000040"), kAbab);
  }
}

}  // namespace
}  // namespace pimbrook::test
