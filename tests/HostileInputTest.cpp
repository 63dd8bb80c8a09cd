// What a hostile or damaged ROM, or a hostile file system, can and cannot do to a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "StatusReport.h"
#include "TestSupport.h"
#include "base/BlockFileName.h"
#include "base/RunError.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;

FaultSeen ExtractError(const fs::path& rom, const fs::path& outputFolder) {
  RecordingSink sink;
  try {
    ExtractShowingStatus(rom, sink, outputFolder);
  } catch (const RunError& error) {
    return Seen(error);
  }
  return kNoFault;
}

// The same as text, for a child process to hand back.
std::string ExtractErrorText(const fs::path& rom, const fs::path& outputFolder) {
  return testing::PrintToString(ExtractError(rom, outputFolder));
}

std::string Text(const FaultSeen& seen) {
  return testing::PrintToString(seen);
}

// A good block at 0x40 and the given block at 0x200, the length kept a multiple of 4.
Bytes TwoBlockRom(const Bytes& second) {
  Bytes rom(0x200, 0);
  Place(rom, 0x40, PatternBlock(600));
  Place(rom, 0x200, second);
  rom.resize((rom.size() + 3) & ~std::size_t{3}, 0);
  return rom;
}

TEST(HostileInput, BadBlockEndsTheRunAndKeepsTheFileBeforeIt) {
  const Bytes cutHeader{'Y', 'a', 'y', '0', 0, 0, 0, 1, 0, 0, 0, 0x10};
  struct Case {
    const char* name;
    Bytes block;  // every one a multiple of 4 long, so that no padding joins its streams
    FaultSeen error;
  };
  using enum Flaw;
  using enum BlockPart;
  const Case cases[] = {
      {"header cut by the end of the ROM", cutHeader, {kPastEnd, kChunkOffset}},
      {"negative size", MakeRawBlock(0xFFFFFFFF, 16, 16, {}), {kBelowRange, kSize}},
      {"link offset below 16", MakeRawBlock(1, 12, 12, {}), {kBelowRange, kLinkOffset}},
      {"chunk offset below link offset",
       MakeRawBlock(1, 20, 16, {0, 0, 0, 0}),
       {kBelowRange, kChunkOffset}},
      {"mask stream past the end",
       MakeRawBlock(1, 0x40, 0x40, {0x80, 0, 0, 0}),
       {kPastEnd, kMaskStream}},
      {"link stream past the end",
       MakeRawBlock(1, 0x14, 0x40, {0x80, 0, 0, 0}),
       {kPastEnd, kLinkStream}},
      {"back-reference before the start",
       MakeBlock(3, {0x00}, {0x10, 0x00}, {0x00}),
       {kReferenceBeforeStart, kLinkStream}},
      {"mask stream runs out",
       MakeBlock(12, {0xFE}, {0x10, 0x00}, Bytes(9, 0x41)),
       {kStreamTooShort, kMaskStream}},
      {"link stream runs out",
       MakeBlock(3, {0x80}, {}, {0x41, 0x41, 0x41}),
       {kStreamTooShort, kLinkStream}},
      {"chunk stream runs out at the end of the ROM",
       MakeBlock(4, {0xFF, 0xFF}, {0x10, 0x00}, {}),
       {kStreamTooShort, kChunkStream}},
      {"empty mask stream", MakeBlock(1, {}, {}, {0x41, 0, 0, 0}), {kTooShortForSize, kStreams}},
      {"size 0x7FFFFFFF over four bytes",
       MakeRawBlock(0x7FFFFFFF, 16, 16, {0x80, 0x41, 0, 0}),
       {kTooShortForSize, kStreams}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.block.size() % 4, 0u) << c.name;
    TempDir dir;
    EXPECT_EQ(ExtractError(dir.Write("rom", TwoBlockRom(c.block)), dir.Path()), c.error) << c.name;
    EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"00000040", "rom"})) << c.name;
    EXPECT_EQ(ReadFile(dir.Path() / "00000040"), Pattern(600)) << c.name;
  }
}

struct FileStamp {
  Bytes bytes;
  timespec modified, changed;
};

FileStamp StampOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return {ReadFile(path), info.st_mtim, info.st_ctim};
}

bool operator==(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

TEST(HostileInput, TheRomIsNeverChanged) {
  Bytes swapped(0x40, 0);
  Place(swapped, 0, {0x37, 0x80, 0x40, 0x12});
  Place(swapped, 0x40, WorkedExampleBlock());  // stored swapped, as such an image holds it
  for (std::size_t i = 0x40; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  Bytes sixBytes{'Y', 'a', 'y', '0', 0, 0};
  const Bytes roms[] = {TwoBlockRom(PatternBlock(300)), TwoBlockRom(MakeRawBlock(1, 12, 12, {})),
                        swapped, sixBytes};
  for (const Bytes& rom : roms) {
    TempDir dir;
    const fs::path path = dir.Write("rom", rom);
    const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    const FileStamp before = StampOf(path);
    ExtractError(path, dir.Path());
    const FileStamp after = StampOf(path);
    EXPECT_EQ(after.bytes, rom);
    EXPECT_TRUE(after.modified == before.modified);
    EXPECT_TRUE(after.changed == before.changed);
  }
}

// File modes bind only for a user without root's override, so these run as "nobody" in a child.
TEST(HostileInput, FileSystemRefusals) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& rom, const fs::path& out)> arrange;
    FaultSeen error;
    bool firstFileWritten;
  };
  const Case cases[] = {
      {"read-only ROM extracts normally", [](const fs::path&, const fs::path&) {}, kNoFault, true},
      {"unreadable ROM",
       [](const fs::path& rom, const fs::path&) { fs::permissions(rom, fs::perms::none); },
       Fault::kAccessDenied, false},
      {"read-only output file",
       [](const fs::path&, const fs::path& out) {
         WriteFile(out / "00000200", {1, 2, 3});
         fs::permissions(out / "00000200", fs::perms::owner_read | fs::perms::others_read);
       },
       Fault::kAccessDenied, true},
      {"output folder not writable",
       [](const fs::path&, const fs::path& out) {
         fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
       },
       Fault::kAccessDenied, false},
      {"a folder in the output file's place",
       [](const fs::path&, const fs::path& out) { fs::create_directory(out / "00000200"); },
       Fault::kIsADirectory, true},
      {"ROM path in a symlink loop",
       [](const fs::path& rom, const fs::path&) {
         fs::remove(rom);
         fs::create_symlink(rom, rom);
       },
       Fault::kSymlinkLoop, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    const fs::path rom = dir.Write("rom", TwoBlockRom(PatternBlock(300)));
    fs::permissions(rom, fs::perms::owner_read | fs::perms::others_read);
    const fs::path out = dir.Path() / "out";
    fs::create_directory(out);
    fs::permissions(out, fs::perms::all);
    c.arrange(rom, out);
    const std::string error = RunInChild(
        [&] { return DropRoot() ? ExtractErrorText(rom, out) : std::string("cannot leave root"); });
    EXPECT_EQ(error, Text(c.error)) << c.name;
    EXPECT_EQ(fs::exists(out / "00000040"), c.firstFileWritten) << c.name;
    if (c.firstFileWritten) {
      EXPECT_EQ(ReadFile(out / "00000040"), Pattern(600)) << c.name;
    }
    if (c.error == kNoFault) {
      EXPECT_EQ(ReadFile(out / "00000200"), Pattern(300)) << c.name;
    }
  }
}

// The sanitizers' runtimes need address space and file descriptors of their own, so limits on
// those cannot be shown under them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(HostileInput, NoFileDescriptorLeftIsTooManyOpenFiles) {
  if (kSanitized) GTEST_SKIP() << "file descriptor limits do not apply under the sanitizers";
  TempDir dir;
  const fs::path rom = dir.Write("rom", TwoBlockRom(PatternBlock(300)));
  const std::string error = RunInChild([&] {
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NOFILE, &none) != 0) return std::string("setrlimit failed");
    return ExtractErrorText(rom, dir.Path());
  });
  EXPECT_EQ(error, Text(Fault::kTooManyOpenFiles));
}

TEST(HostileInput, AShortWriteKeepsEarlierFilesAndLeavesNoPartOfTheFailingOne) {
  // The file size limit makes the kernel store part of a write and refuse the rest, as a disk
  // that fills up does; the first file fits under it.
  constexpr rlim_t kLimit = 1000;
  TempDir dir;
  const fs::path rom = dir.Write("rom", TwoBlockRom(PatternBlock(3000)));
  const std::string error = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    return ExtractErrorText(rom, dir.Path());
  });
  EXPECT_EQ(error, Text(Fault::kFileTooLarge));
  EXPECT_EQ(ReadFile(dir.Path() / "00000040"), Pattern(600));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"00000040", "rom"}));
}

std::size_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A block too large to hold is decoded in pieces, so even where 2 GiB cannot be had it fails only
// by its own fault: its first token is a reference to nothing.
TEST(HostileInput, SizeThatCannotBeAllocatedIsDecodedInBoundedMemory) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  // Streams long enough that 0x7FFFFFFF bytes could come out of them, so the size is believed.
  const std::size_t maskBytes = 983'281, linkBytes = 15'732'482;
  Bytes huge = MakeRawBlock(0x7FFFFFFF, static_cast<std::uint32_t>(16 + maskBytes),
                            static_cast<std::uint32_t>(16 + maskBytes + linkBytes), {});
  huge.resize(16 + maskBytes + linkBytes, 0);
  TempDir dir;
  const fs::path rom = dir.Write("rom", TwoBlockRom(huge));
  huge.clear();
  const std::string error = RunInChild([&] {
    const rlim_t room = AddressSpaceInUse() + (std::size_t{512} << 20);
    const rlimit limit{room, room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("setrlimit failed");
    return ExtractErrorText(rom, dir.Path());
  });
  EXPECT_EQ(error, Text(FaultSeen(Flaw::kReferenceBeforeStart, BlockPart::kLinkStream)));
  EXPECT_EQ(ReadFile(dir.Path() / "00000040"), Pattern(600));
  EXPECT_FALSE(fs::exists(dir.Path() / "00000200"));
}

TEST(HostileInput, FileNamesComeOnlyFromOffsets) {
  // Path-like text everywhere the ROM could lend it: filler, literals and the decoded bytes.
  const std::string escape = "../../escaped/..\\name\n";
  Bytes text(escape.begin(), escape.end());
  Bytes rom(0x40, 0);
  for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = text[i % text.size()];
  const Bytes mask(4, 0xFF);  // literals only
  Place(rom, 0x40, MakeBlock(static_cast<std::int32_t>(text.size()), mask, {}, text));
  rom.resize((rom.size() + 3) & ~std::size_t{3}, '/');
  TempDir dir;
  const fs::path out = dir.Path() / "out";
  fs::create_directory(out);
  EXPECT_EQ(ExtractError(dir.Write("rom", rom), out), kNoFault);

  std::vector<std::string> everything;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    everything.push_back(fs::relative(entry.path(), dir.Path()).string());
  }
  std::sort(everything.begin(), everything.end());
  EXPECT_EQ(everything, (std::vector<std::string>{"out", "out/00000040", "rom"}));
  EXPECT_EQ(ReadFile(out / "00000040"), text);

  // Offsets past 32 bits keep every digit rather than wrap.
  EXPECT_EQ(BlockFileName(0xFFFFFFFC), "FFFFFFFC");
  EXPECT_EQ(BlockFileName(0x100000000), "100000000");
}

}  // namespace
}  // namespace pimbrook::test
