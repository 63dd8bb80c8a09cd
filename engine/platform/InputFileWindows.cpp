#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>

#include "base/OutOfMemory.h"
#include "base/RunError.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"
#include "platform/WindowsFiles.h"

namespace pimbrook {
namespace {

constexpr DWORD kStreamPiece = DWORD{1} << 16;

// Standard input, or the file opened for reading only. Other programs may still read, write,
// rename or delete it, as on Linux; one that holds it open exclusively makes this fail.
int OpenForReading(const std::filesystem::path& path) {
  if (path == kStandardStream) {
    const int fd = ::_dup(0);
    if (fd >= 0) ::_setmode(fd, _O_BINARY);
    return fd;
  }
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowIoError(static_cast<int>(::GetLastError()), path);
  return DescriptorOf(handle, _O_RDONLY, path);
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  fd_ = OpenForReading(path);
  if (fd_ < 0) ThrowIoError(static_cast<int>(::GetLastError()), path);
  const HANDLE handle = HandleOf(fd_);
  const DWORD type = ::GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info);
  if (type == FILE_TYPE_DISK && !known && path != kStandardStream) {
    const int error = static_cast<int>(::GetLastError());
    ::_close(fd_);
    ThrowIoError(error, path);
  }
  if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const FileIdentity identity = IdentityOf(info);
    device_ = identity.device;
    inode_ = identity.inode;
    size_ = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return;
  }
  // Wine hands standard input redirected from a file over as a handle that tells nothing of its
  // file; it is read to its end like a pipe.
  if (!known && (type == FILE_TYPE_PIPE || path == kStandardStream)) {
    try {
      ReadToEnd();
      return;
    } catch (...) {
      ::_close(fd_);
      throw;
    }
  }
  // Folders, and devices such as NUL or CON named as files.
  ::_close(fd_);
  throw RunError(Fault::kNotRegularFile).About(path);
}

void InputFile::ReadToEnd() {
  streamed_ = true;
  const HANDLE handle = HandleOf(fd_);
  GuardMemory(path_, [&] {
    for (;;) {
      const std::size_t at = streamedBytes_.size();
      streamedBytes_.resize(at + kStreamPiece);
      DWORD got = 0;
      if (!::ReadFile(handle, streamedBytes_.data() + at, kStreamPiece, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        // The writer closing its end of a pipe is the end of the stream.
        if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
          ThrowIoError(static_cast<int>(error), path_);
        }
      }
      streamedBytes_.resize(at + got);
      if (got == 0) break;
    }
  });
  size_ = streamedBytes_.size();
  memory_ = streamedBytes_;
}

InputFile::InputFile(std::span<const std::uint8_t> bytes, std::filesystem::path name)
    : path_(std::move(name)), size_(bytes.size()), streamed_(true), memory_(bytes) {}

InputFile::~InputFile() {
  if (fd_ >= 0) ::_close(fd_);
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
  const HANDLE handle = HandleOf(fd_);
  std::size_t done = 0;
  while (done < into.size()) {
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(into.size() - done, kLargestIo));
    DWORD got = 0;
    if (!::ReadFile(handle, into.data() + done, wanted, &got, &position)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      ThrowIoError(static_cast<int>(error), path_);
    }
    if (got == 0) break;
    done += got;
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
  const std::optional<FileIdentity> first = IdentityOfName(a, true);
  const std::optional<FileIdentity> second = IdentityOfName(b, true);
  return first && second && *first == *second;
}

}  // namespace pimbrook
