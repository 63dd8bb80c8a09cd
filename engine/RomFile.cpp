/*
 * Reads a file in one pass: open it, take its size from the descriptor, size the buffer to that,
 * then fill it completely or throw. An empty file gives an empty buffer without a read.
 */
#include "RomFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "IoError.h"
#include "RunError.h"

namespace pimbrook {
namespace {

// Owns an open descriptor and closes it on every exit, including a throw. It can't be copied,
// since two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::size_t SizeOf(const FileDescriptor& file, const std::filesystem::path& romPath) {
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) ThrowIoError(errno, romPath);
  // Opening a directory read-only succeeds on POSIX, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) ThrowIoError(EISDIR, romPath);
  return static_cast<std::size_t>(info.st_size);
}

void ReadExactly(const FileDescriptor& file, std::uint8_t* into, std::size_t count,
                 const std::filesystem::path& romPath) {
  while (count > 0) {
    ssize_t got = ::read(file.Get(), into, count);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowIoError(errno, romPath);
    }
    // The file ended before the size that fstat gave.
    if (got == 0) throw RunError(kReadBeyondEndOfFile, romPath);
    into += got;
    count -= static_cast<std::size_t>(got);
  }
}

}  // namespace

ByteBuffer ReadRomFile(const std::filesystem::path& romPath) {
  int fd = ::open(romPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowIoError(errno, romPath);
  FileDescriptor file(fd);
  ByteBuffer rom;
  rom.Resize(SizeOf(file, romPath));
  ReadExactly(file, rom.Data(), rom.Size(), romPath);
  return rom;
}

}  // namespace pimbrook
