/*
 * Runs the extract command on ROM images built in memory and compares the folder it fills with the
 * expected one. FilesIn turns a folder into a map from file name to content, so one comparison
 * covers names, bytes and strays. SampleRom supplies images whose blocks all decode, and MixedRom
 * one with a corrupt block at 0x60 between good ones at 0x40 and 0x80, which separates stopping
 * from skipping. The remaining cases cover file errors, quiet runs and the progress bar.
 */
#include <gtest/gtest.h>

#include <map>

#include "CliSupport.h"
#include "StatusReport.h"
#include "base/BlockFileName.h"
#include "base/RunError.h"

namespace pimbrook::test {
namespace {

using Files = std::map<std::string, Bytes>;

const Bytes kAbab{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42};
// The offset is that of the corrupt block in MixedRom, so this text must change if that layout
// does.
const std::string kCorrupt =
    "Yay0 block at 00000060 is corrupt: streams too short for its decompressed size";

Files FilesIn(const std::filesystem::path& folder) {
  Files files;
  // The iterator's order is unspecified; collecting into a sorted map makes the result comparable.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

// Every fixture pair with filler between them, or a few made blocks when the fixtures are absent.
Bytes SampleRom() {
  Bytes rom = BigEndianRom(0x100);
  const auto fixtures = Fixtures();
  if (!fixtures) {
    // Each block is 24 bytes long, so blocks 0x40 apart do not overlap. The image starts out for
    // 0x100 bytes, so Place has to extend it.
    for (std::size_t at : {0x100, 0x140, 0x180}) Place(rom, at, WorkedExampleBlock());
    rom.resize(0x200, 0xA5);
    return rom;
  }
  for (const Fixture& f : *fixtures) {
    Place(rom, rom.size(), ReadFile(f.block));
    // Adds 64 to 67 bytes of filler and ends on a multiple of 4, as a ROM's size must. From 0x118,
    // 0x15B is masked to 0x158, which is 64 bytes more; from 0x119 the result is 0x15C, 67 more.
    rom.resize((rom.size() + 0x43) & ~std::size_t{3}, 0xA5);
  }
  return rom;
}

TEST(CliExtract, WritesTheSameFilesAsTheEngineAndASummary) {
  TempDir dir;
  const std::filesystem::path rom = dir.Write("rom.z64", SampleRom());
  std::filesystem::create_directory(dir.Path() / "engine");
  RecordingSink sink;
  // The engine writes the reference files directly, without the program, so the test needs no
  // stored list of names or contents.
  ExtractShowingStatus(rom, sink, dir.Path() / "engine");
  const Files expected = FilesIn(dir.Path() / "engine");
  // Without this, two runs that both found nothing would count as equal.
  ASSERT_FALSE(expected.empty());
  std::uint64_t bytes = 0;
  for (const auto& [name, content] : expected) bytes += content.size();

  CliResult result = RunCli({"extract", rom.string(), "-o", (dir.Path() / "cli").string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.ErrLines(),
            std::vector<std::string>{"blocks written: " + std::to_string(expected.size()) +
                                     ", bytes written: " + std::to_string(bytes) +
                                     ", blocks skipped: 0"});
  EXPECT_EQ(FilesIn(dir.Path() / "cli"), expected);
}

TEST(CliExtract, TheThreeByteOrdersOfOneRomGiveIdenticalFiles) {
  const Bytes bigEndian = SampleRom();
  TempDir dir;
  ASSERT_EQ(RunCli({"extract", "-q", dir.Write("rom.z64", bigEndian).string(), "-o",
                    (dir.Path() / "z64").string()})
                .exitCode,
            0);
  const Files expected = FilesIn(dir.Path() / "z64");
  ASSERT_FALSE(expected.empty());
  for (auto [order, name] :
       {std::pair{Order::kByteSwapped, "v64"}, {Order::kLittleEndian, "n64"}}) {
    // The same image with its bytes rearranged; since files are named by block offset, equal maps
    // also mean that offsets refer to the big-endian view.
    const std::string rom = dir.Write(std::string("rom.") + name, InOrder(bigEndian, order));
    CliResult result = RunCli({"extract", "-q", rom, "-o", (dir.Path() / name).string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FilesIn(dir.Path() / name), expected) << name;
  }
}

TEST(CliExtract, WritesIntoTheCurrentFolderOrCreatesTheNamedOne) {
  TempDir dir;
  const std::string rom = dir.Write("rom", MixedRom()).string();
  std::filesystem::create_directory(dir.Path() / "here");
  // The exit code is 1 although two files are written, because the block at 0x60 was skipped.
  EXPECT_EQ(RunCli({"extract", "-q", "--keep-going", rom}, dir.Path() / "here").exitCode, 1);
  EXPECT_EQ(FilesIn(dir.Path() / "here"), (Files{{"00000040", kAbab}, {"00000080", kAbab}}));

  // None of the three nested folders exists beforehand, so the run has to create the whole chain.
  const std::filesystem::path nested = dir.Path() / "a" / "b" / "c";
  EXPECT_EQ(RunCli({"extract", "-q", "--keep-going", rom, "-o", nested.string()}).exitCode, 1);
  EXPECT_EQ(FilesIn(nested), (Files{{"00000040", kAbab}, {"00000080", kAbab}}));
}

TEST(CliExtract, StopsAtTheFirstUndecodableBlockLikeTheWindow) {
  TempDir dir;
  const std::string rom = dir.Write("rom", MixedRom()).string();
  const std::filesystem::path out = dir.Path() / "out";
  CliResult result = RunCli({"extract", rom, "-o", out.string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.ErrLines(), std::vector<std::string>{"pimbrook-cli: " + rom + ": " + kCorrupt});
  // The block before the corrupt one stays on disk, and the one at 0x80 is never reached. The
  // single error line above also shows that a stopped run prints no summary.
  EXPECT_EQ(FilesIn(out), (Files{{"00000040", kAbab}}));
}

TEST(CliExtract, KeepGoingReportsAndSkipsTheBlockAndFailsTheRun) {
  TempDir dir;
  const std::string rom = dir.Write("rom", MixedRom()).string();
  const std::filesystem::path out = dir.Path() / "out";
  CliResult result = RunCli({"extract", rom, "-o", out.string(), "--keep-going"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.ErrLines(), (std::vector<std::string>{
                                   "pimbrook-cli: " + rom + ": block 00000060 skipped: " + kCorrupt,
                                   "blocks written: 2, bytes written: 16, blocks skipped: 1"}));
  EXPECT_EQ(FilesIn(out), (Files{{"00000040", kAbab}, {"00000080", kAbab}}));

  Bytes clean = MixedRom();
  // Zeroing the 16 header bytes at 0x60 removes the corrupt block, so the same options now end
  // with 0. The run reuses the earlier output folder: block files already there do not stop an
  // extract, even without --force.
  Place(clean, 0x60, Bytes(16, 0));
  result = RunCli(
      {"extract", "-q", "--keep-going", dir.Write("clean", clean).string(), "-o", out.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
}

TEST(CliExtract, FileErrorsEndTheRunEvenWhenKeepingGoing) {
  TempDir dir;
  const std::string rom = dir.Write("rom", MixedRom()).string();
  const std::filesystem::path out = dir.Path() / "out";
  std::filesystem::create_directories(out / "00000040");  // a folder where the file must go
  const std::filesystem::path plainFile = dir.Write("plain", {});
  const std::string absent = (dir.Path() / "absent.z64").string();
  const std::string noFolder = (dir.Path() / "none" / "rom.z64").string();
  // All of these run with --keep-going, which skips undecodable blocks but not file errors. In the
  // first case block 00000040 decodes and then cannot be written, and the run ends there with one
  // line, no skip report and no summary. A missing parent folder gets its own message, distinct
  // from a missing file.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{rom, "-o", out.string()}, (out / "00000040").string() + ": Is a directory"},
      {{absent, "-o", out.string()}, absent + ": File not found"},
      {{noFolder, "-o", out.string()},
       noFolder + ": Folder does not exist: " + (dir.Path() / "none").string()},
      {{rom, "-o", (plainFile / "sub").string()},
       (plainFile / "sub").string() + ": Not a directory"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> command{"extract", "--keep-going"};
    command.insert(command.end(), args.begin(), args.end());
    CliResult result = RunCli(command);
    EXPECT_EQ(result.exitCode, 1) << message;
    EXPECT_EQ(result.ErrLines(), std::vector<std::string>{"pimbrook-cli: " + message});
  }
}

TEST(CliExtract, QuietPrintsNothingOnSuccess) {
  TempDir dir;
  CliResult result = RunCli({"-q", "extract", dir.Write("rom", SampleRom()).string(), "-o",
                             (dir.Path() / "out").string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(CliExtract, DrawsAProgressBarOnATerminal) {
  TempDir dir;
  Bytes rom = MixedRom();
  // Removes the corrupt block, which leaves two good ones for the bar to count and lets the run
  // succeed.
  Place(rom, 0x60, Bytes(16, 0));
  const std::vector<std::string> args{"extract", dir.Write("rom", rom).string(), "-o",
                                      (dir.Path() / "out").string()};
  CliResult shown;
  try {
    shown = RunCliInTerminal(args);
  } catch (const NoTerminal&) {
    GTEST_SKIP() << "this machine has no pseudo-terminal to draw the bar on";
  }
  EXPECT_EQ(shown.exitCode, 0);
  // The carriage return and the escape sequence go back to the line's start and clear it, so each
  // drawing replaces the one before. Earlier drawings remain in the captured text, hence a search
  // for the final, full bar of 30 marks instead of an exact comparison.
  EXPECT_NE(shown.out.find("\r\033[K[" + std::string(30, '#') + "] 100% 2/2 blocks"),
            std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("blocks written: 2, bytes written: 16, blocks skipped: 0"),
            std::string::npos);

  std::vector<std::string> quiet = args;
  quiet.push_back("-q");
  // Quiet wins over the terminal: neither the bar nor the summary may appear.
  EXPECT_EQ(RunCliInTerminal(quiet).out, "");
}

}  // namespace
}  // namespace pimbrook::test
