/*
 * Runs the command-line executable as a child process and returns its exit code and output as a
 * CliResult. RunCli spawns it with redirected standard streams, waits through AwaitChild, and only
 * then reads the captured text back from a temporary folder. RunCliInTerminal forks onto a
 * pseudo-terminal instead and collects the output while the child runs. Both build the argument
 * list with Argv and end in ExitCodeOf, which reaps the child and turns its wait status into one
 * number.
 */
#include "CliSupport.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pimbrook::test {
namespace {

// The pointers lead into the strings of `words`, so `words` must outlive the result and stay
// unchanged until the exec. The closing null is what tells exec where the list ends.
std::vector<char*> Argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A wait interrupted by a signal handler is simply repeated; other errors throw, as no status
    // would be there to read.
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadText(const std::filesystem::path& path) {
  Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::string> CliResult::ErrLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  // A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// Waits for the child, sending it the setting's signal once its condition holds.
int AwaitChild(pid_t pid, const CliSetting& setting) {
  if (!setting.signalWhen) return ExitCodeOf(pid);
  // WNOHANG makes waitpid return 0 while the child still runs. Until it is reaped its pid cannot
  // be reused, so the signal reaches this child and no other process. A result other than 0 means
  // it ended first, or the wait failed, and leads to the throw below.
  for (int status = 0; ::waitpid(pid, &status, WNOHANG) == 0;) {
    if (setting.signalWhen()) {
      ::kill(pid, setting.signal);
      return ExitCodeOf(pid);
    }
    ::usleep(1000);
  }
  throw std::runtime_error("the run ended before its signal was due");
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& folder) {
  CliSetting setting;
  setting.folder = folder;
  return RunCli(args, setting);
}

CliResult RunCli(const std::vector<std::string>& args, const CliSetting& setting) {
  // Files rather than pipes take the output, so a child that writes a lot never blocks on a
  // reader. The folder must last until both texts are read below.
  TempDir capture;
  const std::string out = (capture.Path() / "out").string();
  const std::string err = (capture.Path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, setting.input.c_str(), O_RDONLY, 0);
  if (setting.closeOutput) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    const std::string to = setting.output.empty() ? out : setting.output.string();
    // In place there is neither O_CREAT nor O_TRUNC: the file must already exist, and its old
    // bytes stay until the child overwrites them.
    const int flags = setting.outputInPlace ? O_RDWR : O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, 1, to.c_str(), flags, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!setting.folder.empty()) {
    // File actions run in the order added. Coming after the opens, this leaves relative input and
    // output paths to resolve against the caller's folder, not the child's.
    posix_spawn_file_actions_addchdir_np(&actions, setting.folder.c_str());
  }
  std::vector<std::string> words{PIMBROOK_CLI_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = Argv(words);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so the result is tested against 0 and errno is
  // not consulted.
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + words[0]);
  CliResult result;
  result.exitCode = AwaitChild(pid, setting);
  // With `output` set or stdout closed, the capture file was never created, so there is nothing to
  // read.
  if (setting.output.empty() && !setting.closeOutput) result.out = ReadText(out);
  result.err = ReadText(err);
  return result;
}

CliResult RunCliInTerminal(const std::vector<std::string>& args) {
  std::vector<std::string> words{PIMBROOK_CLI_PATH};
  words.insert(words.end(), args.begin(), args.end());
  // Built before the fork, so the child has nothing left to do but execv, or _exit with 127 if
  // that fails.
  std::vector<char*> argv = Argv(words);
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) throw NoTerminal("forkpty failed");
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  CliResult result;
  char chunk[4096];
  // The terminal reports EIO once the child has closed its side.
  for (ssize_t got; (got = ::read(terminal, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    result.out.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(terminal);
  // The wait comes after the read loop: a child that filled the terminal's buffer with nobody
  // reading would block and never exit.
  result.exitCode = ExitCodeOf(pid);
  return result;
}

std::string Describe(const std::string& what, const CliResult& result) {
  return what + ": exit " + std::to_string(result.exitCode) + ", " + result.err + "\n";
}

Bytes RomToFix() {
  Bytes rom(kChecksumRomSize, 0);
  Place(rom, 0, {0x80, 0x37, 0x12, 0x40});
  ForgeBootCrc(rom, 0x90BB6CB5);
  return rom;
}

}  // namespace pimbrook::test
