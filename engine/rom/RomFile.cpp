/*
 * Opens a file read-only, notes its size, device and inode once, and holds the descriptor until
 * destruction. Reads pass an absolute offset to pread, so they share no file position; ReadRomFile
 * turns a short read into an error.
 */
#include "rom/RomFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/RunError.h"
#include "platform/IoError.h"

namespace pimbrook {

RomFile::RomFile(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) ThrowIoError(errno, path);
  struct stat info {};
  // Opening a directory for reading succeeds, so it is refused here; the code is kept in `error`
  // because close may overwrite errno.
  int error = ::fstat(fd_, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (error != 0) {
    ::close(fd_);
    ThrowIoError(error, path);
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  device_ = info.st_dev;
  inode_ = info.st_ino;
}

bool RomFile::IsSameFileAs(const std::filesystem::path& path) const {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

RomFile::~RomFile() {
  ::close(fd_);
}

std::size_t RomFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    ssize_t got =
        ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowIoError(errno, path_);
    // Zero means the end of the file, so the caller gets the shorter count.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

ByteBuffer ReadRomFile(const std::filesystem::path& romPath) {
  RomFile file(romPath);
  ByteBuffer rom;
  rom.Resize(file.Size());
  if (file.ReadAt(0, {rom.Data(), rom.Size()}) != rom.Size()) {
    throw RunError(kReadBeyondEndOfFile, romPath);
  }
  return rom;
}

}  // namespace pimbrook
