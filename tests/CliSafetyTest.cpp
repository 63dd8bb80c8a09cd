// What the command line guarantees when runs are interrupted, inputs are odd and outputs exist.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "ChildProcess.h"
#include "CliSupport.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;

// A folder that cannot be opened counts as holding nothing: the error_code overload gives an empty
// range there instead of throwing. Only the folder itself is searched, not its subfolders.
bool HoldsTemporaryFile(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().find(".pimbrook-tmp-") != std::string::npos) return true;
  }
  return false;
}

// Blocks of 4 MiB each, so that the run spends its time writing.
Bytes LargeBlocksRom(std::size_t blocks) {
  constexpr std::size_t kBlockSize = 4u << 20;
  Bytes rom(0x40, 0);
  for (std::size_t i = 0; i < blocks; ++i) {
    // Each block goes at the current end of the image, so the image has to grow with every Place.
    Place(rom, rom.size(), PatternBlock(kBlockSize));
    // Rounds the size up to a multiple of 4, so that the next block starts aligned: a size of 0x45
    // becomes 0x48, and 0x48 stays as it is.
    rom.resize((rom.size() + 3) & ~std::size_t{3}, 0);
  }
  return rom;
}

// True as soon as one entry lacks the temporary marker, whatever its content. That tells something
// about progress only in a folder that started empty; over older files it would be true before the
// run had written anything.
bool HoldsBlockFile(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().find(".pimbrook-tmp-") == std::string::npos) return true;
  }
  return false;
}

// Each signal arrives while the block files are being written, into an empty folder (where the
// files may have no name until they are whole) or over older files of the same names (which take
// a temporary name): the run ends with the shell's status for it, and every file named like a
// block is whole, new or old. SIGKILL cannot be caught, so it may leave a temporary file, never a
// short block file.
TEST(CliSafety, AnInterruptedExtractionLeavesOnlyWholeBlockFiles) {
  TempDir dir;
  // 24 blocks of 4 MiB make 96 MiB of output, which leaves time for a signal to land between the
  // first file and the last.
  const fs::path rom = dir.Write("rom", LargeBlocksRom(24));
  const Bytes whole = Pattern(4u << 20);
  const Bytes older{'o', 'l', 'd'};
  const fs::path all = dir.Path() / "all";
  fs::create_directory(all);
  // A complete run supplies the file names that the replacing cases fill with old content
  // beforehand.
  ASSERT_EQ(RunCli({"extract", "-q", rom.string(), "-o", all.string()}).exitCode, 0);
  for (bool replacing : {false, true}) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
      const std::string name = (replacing ? "over" : "out") + std::to_string(signal);
      const fs::path out = dir.Path() / name;
      fs::create_directory(out);
      if (replacing) {
        for (const std::string& file : FileNamesIn(all)) WriteFile(out / file, older);
      }
      CliSetting setting;
      setting.signal = signal;
      setting.signalWhen = [&] {
        // Over older files the final names exist from the start, so only a temporary name shows
        // that writing has begun. In an empty folder a temporary name may never appear, so the
        // first block file is the sign.
        return replacing ? HoldsTemporaryFile(out) : HoldsBlockFile(out);
      };
      const CliResult result = RunCli({"extract", "-q", rom.string(), "-o", out.string()}, setting);
      // The shell's convention: SIGINT (2) gives 130, SIGKILL (9) gives 137.
      EXPECT_EQ(result.exitCode, 128 + signal) << name;
      std::size_t newFiles = 0;
      for (const auto& entry : fs::directory_iterator(out)) {
        const std::string file = entry.path().filename().string();
        if (file.find(".pimbrook-tmp-") != std::string::npos) {
          EXPECT_EQ(signal, SIGKILL) << name << ": " << file;
          continue;
        }
        const Bytes bytes = ReadFile(entry.path());
        newFiles += bytes == whole;
        // Old content is accepted only where it was put before the run; in the empty folder a
        // block file has to be the whole new one.
        EXPECT_TRUE(bytes == whole || (replacing && bytes == older)) << name << ": " << file;
      }
      // Guards the test itself: with all 24 files new, the signal came too late and the checks
      // above would have shown nothing about interruption.
      EXPECT_LT(newFiles, 24u) << name << ": the run was not interrupted";
    }
  }
}

TEST(CliSafety, PipesAndStandardInputAreReadToTheirEnd) {
  TempDir dir;
  const fs::path text = dir.Write("hello", {'h', 'e', 'l', 'l', 'o'});
  CliSetting fromText;
  fromText.input = text;
  const CliResult encoded =
      RunCli({"encode", "-", "-o", (dir.Path() / "h.Yay0").string()}, fromText);
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  CliSetting fromBlock;
  fromBlock.input = dir.Path() / "h.Yay0";
  // The decoded bytes share standard output with nothing else, so the comparison is exact.
  EXPECT_EQ(RunCli({"decode", "-", "-o", "-", "-q"}, fromBlock).out, "hello");

  const fs::path rom = dir.Write("rom", MixedRom());
  const std::string listed = RunCli({"list", rom.string()}).out;
  CliSetting fromRom;
  fromRom.input = rom;
  EXPECT_EQ(RunCli({"list", "-"}, fromRom).out, listed);

  const fs::path fifo = dir.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, and the reader is started only
  // below. Without the trailing & the shell would wait for cat forever.
  const std::string feed = "cat '" + rom.string() + "' > '" + fifo.string() + "' &";
  ASSERT_EQ(std::system(feed.c_str()), 0);
  const CliResult extracted =
      RunCli({"extract", "-q", "--keep-going", fifo.string(), "-o", (dir.Path() / "out").string()});
  EXPECT_EQ(extracted.exitCode, 1);  // the middle block is corrupt
  EXPECT_EQ(ReadFile(dir.Path() / "out" / "00000080"), WorkedExampleOutput());
}

TEST(CliSafety, RefusalsNameTheFileTheBlockAndTheCause) {
  TempDir dir;
  Bytes rom(0x40, 0);
  // The size field is the smallest negative number when read as signed 32 bits. The 16-byte header
  // at 0x2C ends at 0x3C, inside the 0x40-byte image, so the size is what gets reported and not a
  // truncated header.
  Place(rom, 0x2C, MakeRawBlock(0x80000000u, 16, 16, {}));
  const fs::path negative = dir.Write("negative", rom);
  const fs::path big = dir.Path() / "big";
  // Extends an empty file to 2^31 bytes, one more than a signed 32-bit size can express, without
  // writing the data.
  fs::resize_file(dir.Write("big", {}), std::uint64_t{1} << 31);
  // 300 characters exceed the 255 bytes that common Linux file systems allow for one name.
  const std::string longName = (dir.Path() / std::string(300, 'n')).string();
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"extract", negative.string(), "-o", (dir.Path() / "o").string()},
       negative.string() + ": Yay0 block at 0000002C is corrupt: decompressed size 0x80000000 is "
                           "negative"},
      {{"list", "/dev/zero"}, "/dev/zero: Not a regular file"},
      {{"extract", dir.Path().string()}, dir.Path().string() + ": Not a regular file"},
      {{"encode", big.string(), "-o", "-"},
       big.string() + ": Input too large: 2147483648 bytes (a block holds less than 2 GiB)"},
      {{"list", longName}, longName + ": File name too long"},
  };
  for (const auto& c : cases) {
    const CliResult result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.line;
    EXPECT_EQ(result.ErrLines(), std::vector<std::string>{"pimbrook-cli: " + c.line});
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "o" / "0000002C"));
}

// Neither case names an output, so it follows from the input: ab.Yay0 decodes to ab, and ab
// encodes to ab.MIO0. The file ab is the output of the first case and the input of the second,
// which works because the refused decode leaves it alone.
TEST(CliSafety, DecodeAndEncodeReplaceAnExistingOutputOnlyWhenForced) {
  TempDir dir;
  const fs::path block = dir.Write("ab.Yay0", WorkedExampleBlock());
  const fs::path plain = dir.Write("ab", {'o', 'l', 'd'});
  const fs::path packed = dir.Write("ab.MIO0", {'o', 'l', 'd'});
  const struct {
    std::vector<std::string> args;
    fs::path output;
  } cases[] = {{{"decode", block.string()}, plain},
               {{"encode", plain.string(), "--format", "mio0"}, packed}};
  for (const auto& c : cases) {
    const CliResult refused = RunCli(c.args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.ErrLines(), std::vector<std::string>{"pimbrook-cli: " + c.output.string() +
                                                           ": Output file exists (use --force)"});
    EXPECT_EQ(ReadFile(c.output), (Bytes{'o', 'l', 'd'}));
    std::vector<std::string> toStdout = c.args;
    // With standard output as the target no existing file is in the way, so the same command
    // succeeds without --force.
    toStdout.insert(toStdout.end(), {"-o", "-"});
    EXPECT_EQ(RunCli(toStdout).exitCode, 0);
  }
  std::vector<std::string> forced = cases[0].args;
  forced.push_back("--force");
  EXPECT_EQ(RunCli(forced).exitCode, 0);
  EXPECT_EQ(ReadFile(plain), WorkedExampleOutput());
}

TEST(CliSafety, AFailingExtractionCreatesNoOutputFolder) {
  TempDir dir;
  const CliResult result =
      RunCli({"extract", (dir.Path() / "missing").string(), "-o", (dir.Path() / "x").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir.Path() / "x"));
}

// A file-size limit (ulimit -f) and a standard output that cannot be written: one line naming
// what failed and why, status 1, and no temporary file left.
TEST(CliSafety, LimitsAndAFailingStandardOutputEndTheRunWithOneLine) {
  TempDir dir;
  const fs::path block = dir.Write("big.Yay0", PatternBlock(3000));
  Bytes image = BigEndianRom(0x1000);
  Place(image, 0x40, WorkedExampleBlock());
  const fs::path rom = dir.Write("rom", image);
  // The folder stays empty, so pack replaces no block and its output must equal the input image.
  fs::create_directory(dir.Path() / "files");
  const std::string files = (dir.Path() / "files").string();
  const std::string big = (dir.Path() / "big").string();
  const std::string out = (dir.Path() / "out").string();
  const fs::path agreeing = dir.Write("agreeing", RomToFix());
  // The checksum has to agree beforehand; otherwise status 1 could come from a mismatch instead of
  // the closed output.
  ASSERT_EQ(RunCli({"checksum", "-q", "--fix", agreeing.string()}).exitCode, 0);
  const std::string stdoutFails = "pimbrook-cli: standard output: Bad file descriptor";
  const struct {
    std::vector<std::string> args;
    bool limitFileSize;  // else standard output is closed
    std::string line;
  } cases[] = {
      {{"decode", block.string(), "-o", big}, true, "pimbrook-cli: " + big + ": File too large"},
      {{"pack", rom.string(), files, "-o", big}, true, "pimbrook-cli: " + big + ": File too large"},
      {{"list", rom.string()}, false, stdoutFails},
      {{"list", "-q", "--json", rom.string()}, false, stdoutFails},
      {{"checksum", agreeing.string()}, false, stdoutFails},
      {{"decode", block.string(), "-o", "-"}, false, stdoutFails},
      {{"encode", block.string(), "-o", "-"}, false, stdoutFails},
      {{"pack", rom.string(), files, "-o", out, "--json"},
       false,
       stdoutFails + " (" + out + " was written; only the report was not)"},
  };
  for (const auto& c : cases) {
    // A lowered hard limit cannot be raised again without privilege, so each case runs in a child
    // and the limit ends with it.
    const std::string outcome = RunInChild([&] {
      CliSetting setting;
      setting.closeOutput = !c.limitFileSize;
      // Both outputs under the limit are larger than 1000 bytes: 3000 decoded and 4096 packed. A
      // write past the limit also raises SIGXFSZ, which kills a process by default, so the
      // expected line appears only if the run outlives that signal.
      const rlimit limit{1000, 1000};
      if (c.limitFileSize && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("limit");
      const CliResult result = RunCli(c.args, setting);
      return std::to_string(result.exitCode) + " " + result.err;
    });
    EXPECT_EQ(outcome, "1 " + c.line + "\n") << c.args[0];
    EXPECT_FALSE(fs::exists(big));
    EXPECT_FALSE(HoldsTemporaryFile(dir.Path()));
  }
  // The last case fails only after its ROM is in place, so the output is complete although the
  // status is 1.
  EXPECT_EQ(ReadFile(out), image);
}

}  // namespace
}  // namespace pimbrook::test
