#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/ByteBuffer.h"

namespace pimbrook {

// The ROM image, opened for reading only and read at absolute positions.
class RomFile {
 public:
  explicit RomFile(const std::filesystem::path& path);
  RomFile(const RomFile&) = delete;
  RomFile& operator=(const RomFile&) = delete;
  ~RomFile();

  std::uint64_t Size() const noexcept { return size_; }
  const std::filesystem::path& Path() const noexcept { return path_; }

  // Whether `path` names this same file, through any link or other name.
  bool IsSameFileAs(const std::filesystem::path& path) const;

  // Reads up to `into.size()` bytes at `offset`; fewer only where the file ends.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// The whole file in memory, for callers that work on a small image at once.
ByteBuffer ReadRomFile(const std::filesystem::path& romPath);

}  // namespace pimbrook
