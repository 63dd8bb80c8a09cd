// checksum: reading the header's pair, and --fix, which writes into the ROM itself.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "ChildProcess.h"
#include "CliSupport.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;

// Each order goes through the same round: the check fails with exit code 1, --fix writes the pair,
// and the check then passes. The ROM is kept in big-endian form as well, to compare against at the
// end.
TEST(CliChecksum, FixWritesThePairInTheRomsOwnOrder) {
  for (Order order : {Order::kBigEndian, Order::kByteSwapped, Order::kLittleEndian}) {
    TempDir dir;
    // Data past the boot code shows a ROM written back in the wrong order.
    Bytes original = RomToFix();
    Place(original, 0x2000, Pattern(0x1000));
    const Bytes image = InOrder(original, order);
    const fs::path rom = dir.Write("rom", image);
    const CliResult before = RunCli({"checksum", rom.string()});
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_NE(before.out.find("boot code: 6102"), std::string::npos) << before.out;
    EXPECT_NE(before.out.find("checksum differs"), std::string::npos);
    EXPECT_EQ(RunCli({"checksum", "--fix", "-q", rom.string()}).exitCode, 0);
    const CliResult after = RunCli({"checksum", rom.string()});
    EXPECT_EQ(after.exitCode, 0) << after.out;
    EXPECT_NE(after.out.find("checksum agrees"), std::string::npos);
    // Applying the same order again undoes the swap, so the file can be compared with the
    // big-endian original.
    const Bytes fixed = InOrder(ReadFile(rom), order);
    for (std::size_t i = 0; i < fixed.size(); ++i) {
      // Bytes 0x10 to 0x17 hold the checksum pair, which the fix has to change; every other byte
      // must be as before.
      if (i < 0x10 || i >= 0x18) {
        ASSERT_EQ(fixed[i], original[i]) << std::hex << i;
      }
    }
    // No temporary or backup file may stay beside the ROM.
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"rom"});
  }
}

TEST(CliChecksum, SaysWhyItCannotBeComputed) {
  TempDir dir;
  Bytes shortRom = RomToFix();
  // At 0x2000 bytes the ROM still holds the whole boot code range, 0x40..0x1000, so its length is
  // what stops the computation.
  shortRom.resize(0x2000);
  Bytes unknown = RomToFix();
  // Forcing a chosen CRC-32 lets the expected message below spell it out.
  ForgeBootCrc(unknown, 0x12345678);
  const std::pair<fs::path, std::string> cases[] = {
      {dir.Write("short", shortRom), "the ROM is shorter than 0x101000 bytes"},
      {dir.Write("unknown", unknown), "unknown boot code (CRC-32 12345678 of 0x40..0x1000)"},
      {dir.Write("plain", Bytes(kChecksumRomSize, 0)), "no N64 header (80 37 12 40) at the start"},
  };
  for (const auto& [rom, why] : cases) {
    // Both forms of the command must fail alike, with exit code 1 and a single error line that
    // starts with the ROM's path.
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

TEST(CliChecksum, FixWritesIntoTheRomItselfAndOnlyWhenNeeded) {
  TempDir dir;
  fs::create_directory(dir.Path() / "roms");
  const fs::path rom = dir.Write("roms/rom", InOrder(RomToFix(), Order::kByteSwapped));
  // Owner-only access differs from what a new file usually gets, so the st_mode comparison below
  // can reveal a ROM that was recreated.
  fs::permissions(rom, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = dir.Path() / "link";
  fs::create_symlink(rom, link);
  const fs::path hard = dir.Path() / "hard";
  fs::create_hard_link(rom, hard);
  struct stat before {};
  ASSERT_EQ(::stat(rom.c_str(), &before), 0);

  // The fix goes through the symbolic link. Writing a new file and renaming it into place would
  // replace the link or change the inode, and would part the ROM from its hard link; the checks
  // that follow cover each of these.
  const CliResult fixed = RunCli({"checksum", "--fix", link.string()});
  EXPECT_EQ(fixed.exitCode, 0) << fixed.err;
  EXPECT_NE(fixed.out.find("checksum written (6102)"), std::string::npos) << fixed.out;
  EXPECT_TRUE(fs::is_symlink(link));
  struct stat after {};
  ASSERT_EQ(::stat(rom.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // Reading through the other hard link shows that the new pair went into the shared file.
  EXPECT_EQ(RunCli({"checksum", hard.string()}).exitCode, 0);
  EXPECT_EQ(fs::hard_link_count(rom), 2u);

  // Agreeing already: the file is not even opened for writing, so its time stays put.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // A day back is far beyond the clock's precision, so any write would visibly move the time.
  fs::last_write_time(rom, old);
  const CliResult again = RunCli({"checksum", "--fix", rom.string()});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("checksum already agrees (6102); nothing written"), std::string::npos)
      << again.out;
  EXPECT_EQ(fs::last_write_time(rom), old);
  // Both links live outside this folder, so a leftover file would be the only other name in it.
  EXPECT_EQ(FileNamesIn(dir.Path() / "roms"), std::vector<std::string>{"rom"});
}

// A ROM that may not be written, for want of permission or on a read-only file system: one line
// naming the ROM and the cause, and the ROM as it was.
TEST(CliChecksum, FixNamesARomItMayNotWrite) {
  TempDir dir;
  // The child that gives up root must still be able to enter the folder and read the ROM;
  // otherwise it would fail before it came to the write.
  fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  const fs::path rom = dir.Write("rom", RomToFix());
  fs::permissions(rom, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Each arrange runs in the child and returns an empty string when the obstacle is in place, or
  // the reason the case has to be skipped.
  const struct {
    std::string name;
    std::function<std::string()> arrange;
  } cases[] = {
      {"no permission",
       [] {
         if (!DropRoot()) return std::string("cannot leave root");
         // A checkout under a folder closed to others (root's home) hides the command line.
         if (::access(PIMBROOK_CLI_PATH, X_OK) != 0) {
           return "the command line cannot be reached without root: " +
                  std::string(PIMBROOK_CLI_PATH);
         }
         return std::string();
       }},
      {"read-only file system",
       [&] {
         if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace (needs root)");
         // The order matters. Making the mounts private first keeps the changes from spreading out
         // of the child's namespace. The folder is then bound onto itself to become a mount of its
         // own, and a second call makes that mount read-only, since a plain bind ignores the flag.
         const bool mounted =
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount(dir.Path().c_str(), dir.Path().c_str(), nullptr, MS_BIND, nullptr) == 0 &&
             ::mount(nullptr, dir.Path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                     nullptr) == 0;
         return mounted ? "" : std::string("read-only bind mount failed");
       }},
  };
  for (const auto& c : cases) {
    // Dropping root and changing mounts would spoil the rest of the run, so both happen in a
    // child, which can only hand back text: a skip reason, the one error line, or a description of
    // any other result.
    const std::string line = RunInChild([&] {
      const std::string why = c.arrange();
      if (!why.empty()) return "skip: " + why;
      const CliResult result = RunCli({"checksum", "--fix", rom.string()});
      const std::vector<std::string> lines = result.ErrLines();
      return lines.size() == 1 && result.exitCode == 1 ? lines[0] : Describe("fix", result);
    });
    // A case that cannot be arranged, such as the mount without root, is printed and passed over
    // rather than failed.
    if (line.starts_with("skip: ")) {
      std::printf("%s: %s\n", c.name.c_str(), line.c_str());
      continue;
    }
    EXPECT_TRUE(line.starts_with("pimbrook-cli: " + rom.string() + ": ")) << c.name << ": " << line;
    // The parent reads the ROM itself, with its own rights, and compares it with a freshly built
    // copy.
    EXPECT_EQ(ReadFile(rom), RomToFix()) << c.name;
  }
}

}  // namespace
}  // namespace pimbrook::test
