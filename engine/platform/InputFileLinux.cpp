/*
 * Carries out the system calls beneath InputFile and answers a few questions about paths.
 * OpenInput opens and classifies a path, and the read and stamp functions work on the descriptor
 * it returns, throwing against the name they are given. The yes-or-no functions answer false
 * instead when a path cannot be looked at.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/FileCalls.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"

namespace pimbrook {

OpenedInput OpenInput(const std::filesystem::path& path) {
  OpenedInput opened;
  // Standard input is duplicated, so closing the result leaves the process's own descriptor 0
  // open.
  opened.fd =
      path == kStandardStream ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (opened.fd < 0) ThrowIoError(errno, path);
  struct stat info {};
  if (::fstat(opened.fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(opened.fd);
    ThrowIoError(error, path);
  }
  // Regular files are tested first, so standard input redirected from a file is read by position
  // like a named one; only otherwise does "-" count as a stream.
  if (S_ISREG(info.st_mode)) {
    opened.kind = InputKind::kRegular;
    opened.size = static_cast<std::uint64_t>(info.st_size);
    opened.identity = {info.st_dev, info.st_ino};
  } else if (S_ISFIFO(info.st_mode) || path == kStandardStream) {
    opened.kind = InputKind::kStream;
  }
  return opened;
}

std::size_t ReadSome(int fd, std::span<std::uint8_t> into, const std::filesystem::path& shown) {
  for (;;) {
    const ssize_t got = ::read(fd, into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    // A signal that interrupts the call before it read anything is no failure; the read is tried
    // again.
    if (errno != EINTR) ThrowIoError(errno, shown);
  }
}

std::size_t ReadSomeAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into,
                       const std::filesystem::path& shown) {
  for (;;) {
    // pread leaves the descriptor's own position alone, so reads at different offsets do not
    // disturb each other.
    const ssize_t got = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) ThrowIoError(errno, shown);
  }
}

FileStamp StampOf(int fd, const std::filesystem::path& shown) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowIoError(errno, shown);
  // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
  return {static_cast<std::uint64_t>(info.st_size),
          std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

std::int64_t FileClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void CloseQuietly(int fd) noexcept {
  ::close(fd);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {
  }, second{};
  // stat follows links, so a link and its target count as the same file; a missing path on either
  // side gives false.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool StandardOutputIs(const std::filesystem::path& input) {
  struct stat out {
  }, in{};
  const int got =
      input == kStandardStream ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in);
  // Both must be regular files: a terminal serving as input and output has one device and inode
  // too, but is no match.
  return got == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
         S_ISREG(in.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

bool IsFolder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace pimbrook
