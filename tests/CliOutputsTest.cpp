// Where outputs go when -o names something other than a plain file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <sched.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "ChildProcess.h"
#include "CliSupport.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;

// Everything a file descriptor gives until its end, or until nothing came for five seconds.
Bytes ReadAll(int fd) {
  Bytes bytes;
  pollfd wait{fd, POLLIN, 0};
  std::uint8_t chunk[4096];
  // The five seconds start afresh at each wait, so a slow but steady writer is read to its end. A
  // closed writer also wakes poll, and the read then returns 0.
  while (::poll(&wait, 1, 5000) > 0) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

// What a reader of the FIFO receives while `run` goes on. The reader opens without waiting, so a
// run that never writes leaves it with nothing instead of a hang.
Bytes ReadFifoDuring(const fs::path& fifo, const std::function<void()>& run) {
  // Open before run() starts, so the writer finds a reader at once and its own open does not hang.
  // O_CLOEXEC keeps the programs started meanwhile from holding this end too.
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  // Reads on a thread of its own, since a writer blocks once the pipe's buffer is full; a deferred
  // task would not start before get(), after run() has returned.
  auto got = std::async(std::launch::async, [&] {
    // Wait for the writer to come, then read to its end.
    pollfd wait{fd, POLLIN, 0};
    ::poll(&wait, 1, 5000);
    ::fcntl(fd, F_SETFL, 0);
    return ReadAll(fd);
  });
  run();
  Bytes bytes = got.get();
  ::close(fd);
  return bytes;
}

// What one client of a listening Unix socket sends while `run` goes on.
Bytes ReadSocketDuring(const fs::path& path, const std::function<void()>& run) {
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // bind creates the socket's file, and listen must be done before run() so that a client's
  // connect is not refused.
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(server, 1) != 0) {
    ::close(server);
    return {};
  }
  auto got = std::async(std::launch::async, [&] {
    pollfd wait{server, POLLIN, 0};
    // With no client within five seconds the result is empty; accept would otherwise block for
    // good, and get() with it.
    if (::poll(&wait, 1, 5000) <= 0) return Bytes{};
    const int client = ::accept(server, nullptr, nullptr);
    Bytes bytes = ReadAll(client);
    ::close(client);
    return bytes;
  });
  run();
  Bytes bytes = got.get();
  ::close(server);
  return bytes;
}

// Walks subfolders too, as a temporary file may lie beside the target of a link rather than beside
// the link.
bool HoldsTemporaryFile(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".pimbrook-tmp-")) return true;
  }
  return false;
}

// A ROM with one block, and a folder of its untouched files: packing them gives the ROM back.
struct PackInput {
  fs::path rom, files;
  Bytes bytes;
};

// The folder is left empty. A block without a file of its own is not replaced, so pack must give
// back exactly these bytes.
PackInput MakePackInput(const TempDir& dir) {
  Bytes rom = BigEndianRom(0x1000);
  Place(rom, 0x40, WorkedExampleBlock());
  const fs::path files = dir.Path() / "files";
  fs::create_directory(files);
  return {dir.Write("rom", rom), files, rom};
}

TEST(CliOutputs, OutputsThatAreNotPlainFilesAreWrittenWhereTheyLead) {
  TempDir dir;
  const fs::path block = dir.Write("ab.Yay0", WorkedExampleBlock());
  const PackInput pack = MakePackInput(dir);
  const Bytes decoded = WorkedExampleOutput();
  auto decode = [&](const fs::path& to, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"decode", "-q", block.string(), "-o", to.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(args);
  };
  auto packTo = [&](const fs::path& to) {
    return RunCli({"pack", "-q", pack.rom.string(), pack.files.string(), "-o", to.string()});
  };

  const fs::path fifo = dir.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CliResult result;
  // No --force is given although the FIFO exists; the refusal tested further down is for a regular
  // file.
  EXPECT_EQ(ReadFifoDuring(fifo, [&] { result = decode(fifo); }), decoded) << result.err;
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFifoDuring(fifo, [&] { result = packTo(fifo); }), pack.bytes) << result.err;
  EXPECT_TRUE(fs::is_fifo(fifo));

  const fs::path socket = dir.Path() / "socket";
  EXPECT_EQ(ReadSocketDuring(socket, [&] { result = decode(socket); }), decoded) << result.err;
  EXPECT_TRUE(fs::is_socket(socket));

  // A link to a link to a file in another folder: the file is replaced, both links stay.
  fs::create_directory(dir.Path() / "elsewhere");
  const fs::path target = dir.Write("elsewhere/target", {'o', 'l', 'd'});
  fs::create_symlink(target, dir.Path() / "hop");
  const fs::path link = dir.Path() / "link";
  // A relative link is resolved from its own folder, so link leads to hop beside it and hop leads
  // to elsewhere/target.
  fs::create_symlink("hop", link);
  EXPECT_EQ(decode(link).exitCode, 1);  // it names an existing file
  EXPECT_EQ(ReadFile(target), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(decode(link, {"--force"}).exitCode, 0);
  EXPECT_EQ(ReadFile(target), decoded);
  EXPECT_EQ(fs::read_symlink(link), "hop");
  EXPECT_EQ(fs::read_symlink(dir.Path() / "hop"), target);

  // Runs without -q to get the notice as well: it must go to stderr, because stdout carries the
  // ROM's bytes and one stray character would spoil them.
  result = RunCli({"pack", pack.rom.string(), pack.files.string(), "-o", "-"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Bytes(result.out.begin(), result.out.end()), pack.bytes);
  EXPECT_NE(result.err.find("written to standard output"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "-"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "-"));

  // File names are limited to 255 bytes on common Linux file systems. A temporary name made of the
  // 14-character prefix and this whole name would need 264, so this length shows that it is not
  // built that way.
  const std::string longName = std::string(250, 'n');
  EXPECT_EQ(decode(dir.Path() / longName).exitCode, 0);
  EXPECT_EQ(ReadFile(dir.Path() / longName), decoded);
  EXPECT_EQ(packTo(dir.Path() / (longName + "2")).exitCode, 0);

  EXPECT_FALSE(HoldsTemporaryFile(dir.Path()));
}

TEST(CliOutputs, AnEmptyOutputNameIsAUsageError) {
  TempDir dir;
  const fs::path block = dir.Write("ab.Yay0", WorkedExampleBlock());
  const PackInput pack = MakePackInput(dir);
  // Exit code 2 marks a usage error, apart from the 1 of a run that failed. The last case has a
  // valid name: there the ROM and the JSON would both claim stdout.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"decode", block.string(), "-o", ""},
           {"encode", block.string(), "-o", ""},
           {"pack", pack.rom.string(), pack.files.string(), "-o", ""},
           {"extract", pack.rom.string(), "-o", ""},
           {"pack", pack.rom.string(), pack.files.string(), "-o", "-", "--json"}}) {
    const CliResult result = RunCli(args, dir.Path());
    EXPECT_EQ(result.exitCode, 2) << args[0] << ": " << result.err;
    EXPECT_TRUE(result.out.empty());
  }
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"ab.Yay0", "rom"}));
}

// In a mount namespace of its own with a /dev that holds only what the runs need, so that a run
// that replaced a device would replace a copy. Returns why it could not.
std::string EnterPrivateDev() {
  // Changes the calling process for good, so it belongs in a child process.
  if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace (needs root)";
  // Must come before the mounts below: if / were still shared, the new /dev could spread to the
  // namespace left behind.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mount failed";
  if (::mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) return "tmpfs on /dev failed";
  // 1:3 and 1:7 are Linux's numbers for null and full. The link goes through /proc so that it
  // names whatever the opening process has as descriptor 1.
  const bool made = ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                    ::mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7)) == 0 &&
                    ::symlink("/proc/self/fd/1", "/dev/stdout") == 0;
  return made ? "" : "mknod failed";
}

TEST(CliOutputs, DevicesAreWrittenNotReplaced) {
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  const fs::path block = dir.Write("ab.Yay0", WorkedExampleBlock());
  const PackInput pack = MakePackInput(dir);
  // A failed expectation in a child process would not reach this one, so the child gathers its
  // faults as text: empty means success, and a skip prefix means that the set-up was not possible.
  const std::string report = RunInChild([&] {
    const std::string why = EnterPrivateDev();
    if (!why.empty()) return "skip: " + why;
    std::string faults;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"decode", block.string(), "-o", "/dev/null"},
             {"pack", pack.rom.string(), pack.files.string(), "-o", "/dev/null"}}) {
      const CliResult result = RunCli(args);
      if (result.exitCode != 0 || !fs::is_character_file("/dev/null")) {
        faults += Describe(args[0] + " -o /dev/null", result);
      }
    }
    CliSetting full;
    // Writes to /dev/full fail with ENOSPC, so the loss of listed output must end in exit code 1
    // and one error line.
    full.output = "/dev/full";
    const CliResult listed = RunCli({"list", pack.rom.string()}, full);
    if (listed.exitCode != 1 ||
        listed.ErrLines() != std::vector<std::string>{"pimbrook-cli: standard output: Disk full"}) {
      faults += Describe("list > /dev/full", listed);
    }
    // /dev/stdout leads through /proc to a pipe that no name stands for.
    const fs::path got = dir.Path() / "through-pipe";
    const std::string pipeline = std::string(PIMBROOK_CLI_PATH) + " decode -q --force " +
                                 block.string() + " -o /dev/stdout | cat > " + got.string();
    // system gives the status of cat, the last program of the pipeline, so a failed decode is
    // noticed by the bytes in got.
    if (std::system(pipeline.c_str()) != 0 || ReadFile(got) != WorkedExampleOutput() ||
        !fs::is_symlink("/dev/stdout")) {
      faults += "decode -o /dev/stdout did not reach the pipe\n";
    }
    return faults;
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// An output that is the input under another name (standard output opened on it) or a folder is
// refused at once, --force or not, and the input stays as it was.
TEST(CliOutputs, StandardOutputOnTheInputAndFoldersAreRefused) {
  TempDir dir;
  const fs::path block = dir.Write("ab.Yay0", WorkedExampleBlock());
  const fs::path plain = dir.Write("ab", WorkedExampleOutput());
  const PackInput pack = MakePackInput(dir);
  const fs::path folder = dir.Path() / "folder";
  fs::create_directory(folder);
  const struct {
    std::vector<std::string> command;
    fs::path input;
  } commands[] = {
      {{"decode", block.string()}, block},
      {{"encode", plain.string()}, plain},
      {{"pack", pack.rom.string(), pack.files.string()}, pack.rom},
  };
  for (const auto& c : commands) {
    const Bytes before = ReadFile(c.input);
    CliSetting onInput;
    onInput.output = c.input;
    onInput.outputInPlace = true;
    const struct {
      std::vector<std::string> extra;
      std::string line;
      CliSetting setting;
    } cases[] = {
        {{"-o", "-"}, "standard output: Output would overwrite the input file", onInput},
        {{"-o", folder.string()}, folder.string() + ": Is a directory", {}},
        {{"-o", folder.string(), "--force"}, folder.string() + ": Is a directory", {}},
    };
    for (const auto& each : cases) {
      std::vector<std::string> args = c.command;
      args.insert(args.end(), each.extra.begin(), each.extra.end());
      const CliResult result = RunCli(args, each.setting);
      EXPECT_EQ(result.exitCode, 1) << c.command[0] << " " << each.line;
      EXPECT_EQ(result.ErrLines(), std::vector<std::string>{"pimbrook-cli: " + each.line})
          << c.command[0];
      EXPECT_EQ(ReadFile(c.input), before) << c.command[0] << " " << each.line;
    }
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

// -q leaves the data asked for and the errors; progress, summaries and totals go.
TEST(CliOutputs, QuietKeepsOnlyDataAndErrors) {
  TempDir dir;
  const PackInput pack = MakePackInput(dir);
  const fs::path agreeing = dir.Write("agreeing", RomToFix());
  ASSERT_EQ(RunCli({"checksum", "-q", "--fix", agreeing.string()}).exitCode, 0);
  const std::string listLine = "00000040 Yay0            8           24    0 ok\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"list", pack.rom.string()}, listLine},
      {{"extract", pack.rom.string(), "-o", (dir.Path() / "x").string()}, ""},
      {{"pack", pack.rom.string(), pack.files.string(), "-o", (dir.Path() / "p").string()}, ""},
      {{"checksum", agreeing.string()}, ""},
      {{"checksum", "--fix", agreeing.string()}, ""},
      {{"encode", pack.rom.string(), "-o", (dir.Path() / "e").string()}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, 0) << args[0] << result.err;
    EXPECT_EQ(result.out, c.out) << args[0];
    EXPECT_EQ(result.err, "") << args[0];
  }
}

}  // namespace
}  // namespace pimbrook::test
