#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/OutOfMemory.h"
#include "base/RunError.h"
#include "platform/IoError.h"

namespace pimbrook {
namespace {

constexpr std::size_t kStreamPiece = std::size_t{1} << 16;

int OpenForReading(const std::filesystem::path& path) {
  if (path == kStandardStream) return ::dup(STDIN_FILENO);
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  fd_ = OpenForReading(path);
  if (fd_ < 0) ThrowIoError(errno, path);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    ThrowIoError(error, path);
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
  if (S_ISREG(info.st_mode)) {
    size_ = static_cast<std::uint64_t>(info.st_size);
    return;
  }
  if (!S_ISFIFO(info.st_mode) && path != kStandardStream) {
    ::close(fd_);
    throw RunError(Fault::kNotRegularFile).About(path);
  }
  try {
    ReadToEnd();
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

InputFile::InputFile(std::span<const std::uint8_t> bytes, std::filesystem::path name)
    : path_(std::move(name)), size_(bytes.size()), streamed_(true), memory_(bytes) {}

void InputFile::ReadToEnd() {
  streamed_ = true;
  GuardMemory(path_, [&] {
    for (;;) {
      const std::size_t at = streamedBytes_.size();
      streamedBytes_.resize(at + kStreamPiece);
      const ssize_t got = ::read(fd_, streamedBytes_.data() + at, kStreamPiece);
      if (got < 0 && errno == EINTR) {
        streamedBytes_.resize(at);
        continue;
      }
      if (got < 0) ThrowIoError(errno, path_);
      streamedBytes_.resize(at + static_cast<std::size_t>(got));
      if (got == 0) break;
    }
  });
  size_ = streamedBytes_.size();
  memory_ = streamedBytes_;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileIdentity> InputFile::Identity() const {
  if (streamed_) return std::nullopt;
  return FileIdentity{device_, inode_};
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  if (streamed_) {
    if (offset >= size_) return 0;
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
    std::memcpy(into.data(), memory_.data() + offset, count);
    return count;
  }
  std::size_t done = 0;
  while (done < into.size()) {
    ssize_t got =
        ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowIoError(errno, path_);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

ByteBuffer ReadWholeFile(const InputFile& file) {
  ByteBuffer bytes;
  bytes.ResizeDiscarding(static_cast<std::size_t>(file.Size()));
  if (file.ReadAt(0, bytes.View()) != bytes.Size()) {
    throw RunError(Fault::kReadBeyondEnd).About(file.Path());
  }
  return bytes;
}

ByteBuffer ReadWholeFile(const std::filesystem::path& path) {
  const InputFile file(path);
  return ReadWholeFile(file);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace pimbrook
