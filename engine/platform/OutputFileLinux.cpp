#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "base/RunError.h"
#include "platform/FileCalls.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"
#include "platform/OutputFile.h"

namespace pimbrook {
namespace {

extern "C" void RemoveTemporariesAndExit(int signal) {
  RemoveTemporaries();
  ::_exit(128 + signal);
}

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// Names that are not files to replace but places to write to.
bool IsPlaceToWrite(mode_t mode) {
  return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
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

}  // namespace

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

bool IsWrittenDirectly(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && IsPlaceToWrite(info.st_mode);
}

// Opening an existing file for writing would fail where it is read-only or a folder; replacing it
// must fail alike, whoever chose the name. Root may write any file, so its check is spared.
bool RefuseToReplace(const std::filesystem::path& target, const std::filesystem::path& name,
                     const std::optional<FileIdentity>& input, OutputName) {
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

void CreateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) ThrowIoError(error, folder);
}

// Temporary files are removed by name, or have none (O_TMPFILE).
void KeepOnClose(int, const std::filesystem::path&) {}

// An unnamed file (O_TMPFILE). None where the folder's file system or the kernel has no unnamed
// files, or on any other error: the temporary name then tells the error as ever.
int CreateUnnamed(const std::filesystem::path& target) {
  static const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
  if (!canLink) return -1;
  const std::filesystem::path folder = target.parent_path();
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Linked through the descriptor itself, which kernels since 6.10 allow to the process that made
// the file, and which spares the walk through /proc that took most of the link's time (perf);
// through the descriptor's entry in /proc, which needs no privilege, where the kernel refuses.
bool LinkUnder(int fd, const std::filesystem::path& name, const std::filesystem::path& shown) {
  static std::atomic<bool> direct{true};
  if (direct.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) {
      if (errno != EEXIST) ThrowIoError(errno, shown);
      return false;
    }
  }
  const std::string entry = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    direct.store(false, std::memory_order_relaxed);
    return true;
  }
  if (errno != EEXIST) ThrowIoError(errno, shown);
  return false;
}

std::size_t WriteSome(int fd, std::span<const std::uint8_t> bytes,
                      const std::filesystem::path& shown) {
  for (;;) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put >= 0) return static_cast<std::size_t>(put);
    if (errno != EINTR) ThrowIoError(errno, shown);
  }
}

void CloseChecked(int fd, const std::filesystem::path& shown) {
  if (::close(fd) != 0 && errno != EINTR) ThrowIoError(errno, shown);
}

// The mode is that of any new file.
int CreateNewFile(const std::filesystem::path& name, const std::filesystem::path& shown) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno != EEXIST) ThrowIoError(errno, shown);
  return fd;
}

void RemoveFileNamed(const char* name) noexcept {
  ::unlink(name);
}

void MoveOver(const std::filesystem::path& temporary, const std::filesystem::path& target,
              const std::filesystem::path& shown) {
  if (::rename(temporary.c_str(), target.c_str()) != 0) ThrowIoError(errno, shown);
}

unsigned long ProcessId() {
  return static_cast<unsigned long>(::getpid());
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
