#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "base/RunError.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"
#include "platform/OutputFile.h"

namespace pimbrook {
namespace {

// The temporary files in the making, for the signal handler. Each slot holds a heap copy of the
// path that lives until the slot is released.
constexpr int kSlots = 64;
std::array<std::atomic<char*>, kSlots> gTemporaries{};

// With more writers than slots, the extra files are still removed on errors, only not on signals.
int Register(const std::filesystem::path& temporary) {
  char* copy = ::strdup(temporary.c_str());
  for (int i = 0; copy != nullptr && i < kSlots; ++i) {
    char* expected = nullptr;
    if (gTemporaries[i].compare_exchange_strong(expected, copy)) return i;
  }
  std::free(copy);
  return -1;
}

void Release(int slot) {
  if (slot < 0) return;
  std::free(gTemporaries[slot].exchange(nullptr));
}

extern "C" void RemoveTemporariesAndExit(int signal) {
  for (auto& slot : gTemporaries) {
    if (const char* path = slot.load()) ::unlink(path);
  }
  ::_exit(128 + signal);
}

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// The name a chain of symbolic links ends at, which need not exist yet.
std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t got = ::readlink(at.c_str(), target.data(), target.size());
    if (got < 0) ThrowIoError(errno, path);
    target.resize(static_cast<std::size_t>(got));
    at = at.parent_path() / std::filesystem::path(target);
  }
  ThrowIoError(ELOOP, path);
}

// Names that are not files to replace but places to write to.
bool IsWrittenDirectly(mode_t mode) {
  return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

bool IsWrittenDirectly(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && IsWrittenDirectly(info.st_mode);
}

int ConnectSocket(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fd;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

// Opening an existing file for writing would fail where it is read-only or a folder; replacing it
// must fail alike. Root may write any file, so its check is spared. Returns whether anything is
// there under the name.
bool RefuseToReplace(const std::filesystem::path& target, const std::filesystem::path& name,
                     const std::optional<FileIdentity>& input) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return false;
  if (S_ISLNK(info.st_mode)) return true;
  if (input && *input == FileIdentity{info.st_dev, info.st_ino}) {
    throw RunError(Fault::kOutputIsInput).About(name);
  }
  if (S_ISDIR(info.st_mode)) ThrowIoError(EISDIR, name);
  if (::geteuid() != 0 && ::access(target.c_str(), W_OK) != 0) ThrowIoError(errno, name);
  return true;
}

// A new file in the folder of `target` under a short name of its own, so that a name near the
// length limit still leaves room; the mode is that of any new file. The name is entered for the
// signal handler before the file exists, so that no signal can come between the two and leave it
// behind; `slot` receives the entry.
// `make(name)` makes the file and tells whether it did.
template <typename Make>
bool MakeTemporary(const std::filesystem::path& target, std::string& name, int& slot, Make&& make) {
  static std::atomic<unsigned> counter{0};
  static const std::string process = std::to_string(::getpid());
  const std::filesystem::path folder = target.parent_path();
  const std::string prefix = (folder / (".pimbrook-tmp-" + process + "-")).string();
  for (;;) {
    name = prefix + std::to_string(counter++);
    slot = Register(name);
    if (make(name.c_str())) return true;
    const int error = errno;
    Release(slot);
    errno = error;
    if (error != EEXIST) return false;
  }
}

int CreateTemporary(const std::filesystem::path& target, std::string& name, int& slot) {
  int fd = -1;
  MakeTemporary(target, name, slot, [&](const char* path) {
    fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  return fd;
}

// An unnamed file (O_TMPFILE) saves the temporary name's entry in the folder and the rename: it is
// linked under its name when complete, and goes with its descriptor otherwise, whatever ends the
// process. That takes one system call fewer per file than a temporary name, where the name is
// free (a first extraction: bench/ExtractBench). A name that is taken still needs the rename, and
// the check before it, so once a name was found taken the next files take the temporary name
// directly, until a name is found free again: a second extraction over the first costs what it
// did.
std::atomic<bool> gNamesTaken{false};

// Linking goes through the descriptor's entry in /proc, which needs no privilege.
bool CanLinkUnnamedFiles() {
  static const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
  return canLink;
}

std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// -1 where the folder's file system or the kernel has no unnamed files, or on any other error:
// the temporary name then tells the error as ever.
int CreateUnnamed(const std::filesystem::path& target) {
  if (gNamesTaken.load(std::memory_order_relaxed) || !CanLinkUnnamedFiles()) return -1;
  const std::filesystem::path folder = target.parent_path();
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool LinkUnder(int fd, const char* name) {
  return ::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowIoError(errno, path);
    if (put == 0) throw RunError(Fault::kDiskFull).About(path);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}

void CloseChecked(int fd, const std::filesystem::path& path) {
  if (::close(fd) != 0 && errno != EINTR) ThrowIoError(errno, path);
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path, const std::optional<FileIdentity>& input,
                       OutputName chosenBy)
    : path_(path == kStandardStream ? kStandardOutputName : path), target_(path) {
  // The kernel follows links such as /dev/stdout -> /proc/self/fd/1 -> pipe:[N] that no name
  // stands for, so places to write to are told and opened through the name as given.
  if (path == kStandardStream ||
      (chosenBy == OutputName::kGivenByUser && IsWrittenDirectly(path))) {
    OpenDirect();
    return;
  }
  if (chosenBy == OutputName::kGivenByUser) target_ = FollowLinks(path);
  input_ = input;
  fd_ = CreateUnnamed(target_);
  if (fd_ >= 0) {
    unnamed_ = true;  // the checks of a name that is taken wait for Commit
    return;
  }
  gNamesTaken.store(RefuseToReplace(target_, path_, input), std::memory_order_relaxed);
  std::string name;
  fd_ = CreateTemporary(target_, name, slot_);
  if (fd_ < 0) ThrowIoError(errno, path_);
  temporary_ = name;
}

void OutputFile::OpenDirect() {
  direct_ = true;
  struct stat info {};
  if (target_ == kStandardStream) {
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  } else if (::stat(target_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
    fd_ = ConnectSocket(target_);
  } else {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  }
  if (fd_ < 0) ThrowIoError(errno, path_);
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

// A name that may not be replaced is refused before any write fails, as when it was checked first.
void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  try {
    WriteAll(fd_, bytes, path_);
  } catch (const RunError&) {
    if (unnamed_) RefuseToReplace(target_, path_, input_);
    throw;
  }
}

void OutputFile::Commit() {
  if (unnamed_ && LinkedUnderName()) return;
  const int fd = fd_;
  fd_ = -1;
  CloseChecked(fd, path_);
  if (direct_) return;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) ThrowIoError(errno, path_);
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

// Links the unnamed file under its name if that is free; if it is taken, under a temporary name
// for the rename, once the name passes the checks. False for the rename.
bool OutputFile::LinkedUnderName() {
  if (!LinkUnder(fd_, target_.c_str())) {
    if (errno != EEXIST) ThrowIoError(errno, path_);
    gNamesTaken.store(true, std::memory_order_relaxed);
    RefuseToReplace(target_, path_, input_);
    std::string name;
    if (!MakeTemporary(target_, name, slot_, [&](const char* at) { return LinkUnder(fd_, at); })) {
      ThrowIoError(errno, path_);
    }
    temporary_ = name;
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    ::unlink(target_.c_str());
    ThrowIoError(error, path_);
  }
  return true;
}

void WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const std::optional<FileIdentity>& input, OutputName chosenBy) {
  OutputFile file(path, input, chosenBy);
  file.Write(bytes);
  file.Commit();
}

void WriteToStandardOutput(std::span<const std::uint8_t> bytes) {
  WriteAll(STDOUT_FILENO, bytes, kStandardOutputName);
}

bool OutputReplacesFile(const std::filesystem::path& path) {
  struct stat info {};
  if (path == kStandardStream || ::lstat(path.c_str(), &info) != 0) return false;
  return !IsWrittenDirectly(path);
}

void OverwriteInPlace(const std::filesystem::path& path, std::uint64_t offset,
                      std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) ThrowIoError(errno, path);
  ssize_t put;
  do {
    put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  } while (put < 0 && errno == EINTR);
  int error = put < 0 ? errno : 0;
  if (error == 0 && static_cast<std::size_t>(put) != bytes.size()) error = ENOSPC;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) ThrowIoError(error, path);
}

void CreateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) ThrowIoError(error, folder);
}

void KeepStandardStreamsOpen() {
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
    // A pipe whose write end is closed: reads find its end, writes to the read end fail (EBADF).
    int ends[2];
    if (::pipe(ends) != 0) return;
    if (ends[0] != stream) {
      ::dup2(ends[0], stream);
      ::close(ends[0]);
    }
    if (ends[1] != stream) ::close(ends[1]);
  }
}

void HandleSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndExit;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace pimbrook
