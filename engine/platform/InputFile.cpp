/*
 * Serves reads at absolute offsets either from an open descriptor or from memory. The constructor
 * lets OpenInput classify the path: a regular file keeps its descriptor and is read on demand, a
 * stream is drained into a buffer first, and the rest is refused. `streamed_` then picks the
 * source in ReadAt, and ReadWholeFile builds on ReadAt, so it works for both.
 */
#include "platform/InputFile.h"

#include <algorithm>
#include <cstring>

#include "base/OutOfMemory.h"
#include "base/RunError.h"
#include "platform/FileCalls.h"

namespace pimbrook {
namespace {

constexpr std::size_t kStreamPiece = std::size_t{1} << 16;

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  const OpenedInput opened = OpenInput(path);
  fd_ = opened.fd;
  switch (opened.kind) {
    case InputKind::kRegular:
      size_ = opened.size;
      device_ = opened.identity.device;
      inode_ = opened.identity.inode;
      return;
    case InputKind::kStream:
      try {
        ReadToEnd();
      } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the descriptor is
        // closed here.
        CloseQuietly(fd_);
        throw;
      }
      return;
    case InputKind::kOther:
      CloseQuietly(fd_);
      throw RunError(Fault::kNotRegularFile).About(path);
  }
}

// `fd_` stays -1, so the destructor has nothing to close.
InputFile::InputFile(std::span<const std::uint8_t> bytes, std::filesystem::path name)
    : path_(std::move(name)), size_(bytes.size()), streamed_(true), memory_(bytes) {}

void InputFile::ReadToEnd() {
  streamed_ = true;
  GuardMemory(path_, [&] {
    for (;;) {
      // The buffer grows by a piece before each read and is cut back to what arrived: after a
      // first read of 100 bytes its size has gone 0, 65536, 100. Short reads are normal for a
      // pipe; only 0 ends the loop.
      const std::size_t at = streamedBytes_.size();
      streamedBytes_.resize(at + kStreamPiece);
      const std::size_t got = ReadSome(fd_, std::span(streamedBytes_).subspan(at), path_);
      streamedBytes_.resize(at + got);
      if (got == 0) break;
    }
  });
  size_ = streamedBytes_.size();
  // Set only once the buffer has stopped growing, as a resize may move its storage and leave the
  // span dangling.
  memory_ = streamedBytes_;
}

InputFile::~InputFile() {
  if (fd_ >= 0) CloseQuietly(fd_);
}

std::optional<FileIdentity> InputFile::Identity() const {
  if (streamed_) return std::nullopt;
  return FileIdentity{device_, inode_};
}

std::optional<FileStamp> InputFile::Stamp() const {
  if (streamed_) return std::nullopt;
  return StampOf(fd_, path_);
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  if (streamed_) {
    // Must come before the subtraction, which is unsigned and would wrap past the end. With size
    // 10, a request for 5 bytes at offset 8 copies 2.
    if (offset >= size_) return 0;
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
    std::memcpy(into.data(), memory_.data() + offset, count);
    return count;
  }
  std::size_t done = 0;
  while (done < into.size()) {
    const std::size_t got = ReadSomeAt(fd_, offset + done, into.subspan(done), path_);
    if (got == 0) break;
    done += got;
  }
  return done;
}

ByteBuffer ReadWholeFile(const InputFile& file) {
  ByteBuffer bytes;
  bytes.ResizeDiscarding(static_cast<std::size_t>(file.Size()));
  // The size was taken when the file was opened, so a file that has shrunk since comes up short
  // here.
  if (file.ReadAt(0, bytes.View()) != bytes.Size()) {
    throw RunError(Fault::kReadBeyondEnd).About(file.Path());
  }
  return bytes;
}

ByteBuffer ReadWholeFile(const std::filesystem::path& path) {
  const InputFile file(path);
  return ReadWholeFile(file);
}

}  // namespace pimbrook
