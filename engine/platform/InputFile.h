#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/ByteBuffer.h"

namespace pimbrook {

// "-" as an input or output path stands for standard input or standard output.
inline const std::filesystem::path kStandardStream = "-";

// Which file a name leads to, whatever the name.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What tells that a file was changed: its size and the time of its last change, in nanoseconds
// on the system's clock of files (which keeps it only to a clock tick).
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

// The time now on the clock of FileStamp::changed.
std::int64_t FileClockNow();

// A file opened for reading only and read at absolute positions. Pipes, FIFOs and standard input
// cannot be read at a position, so they are read to their end when opened and served from memory.
// Directories, devices and sockets are refused with "Not a regular file".
class InputFile {
 public:
  explicit InputFile(const std::filesystem::path& path);
  // Bytes already in memory, held by the caller for the object's life, read as a stream read to
  // its end; `name` stands for them in errors.
  InputFile(std::span<const std::uint8_t> bytes, std::filesystem::path name);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  std::uint64_t Size() const noexcept { return size_; }
  const std::filesystem::path& Path() const noexcept { return path_; }

  // The file read, unless it was a stream read to its end.
  std::optional<FileIdentity> Identity() const;

  // The open file's stamp as it is now, unless it was a stream read to its end.
  std::optional<FileStamp> Stamp() const;

  // Reads up to `into.size()` bytes at `offset`; fewer only where the file ends.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

 private:
  void ReadToEnd();

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool streamed_ = false;
  std::vector<std::uint8_t> streamedBytes_;
  std::span<const std::uint8_t> memory_;  // what a streamed file reads from
};

// The whole of an open file.
ByteBuffer ReadWholeFile(const InputFile& file);
// The whole of any readable file, pipes and standard input included.
ByteBuffer ReadWholeFile(const std::filesystem::path& path);

// Whether the two paths name one existing file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether standard output is the regular file `input` names ("-": standard input's file), as when
// a shell opened it for both (`1<>FILE`).
bool StandardOutputIs(const std::filesystem::path& input);

// Whether the name leads to a folder.
bool IsFolder(const std::filesystem::path& path);

}  // namespace pimbrook
