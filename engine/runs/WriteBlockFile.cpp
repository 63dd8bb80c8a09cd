#include "runs/WriteBlockFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/RunError.h"
#include "platform/IoError.h"

namespace pimbrook {

std::string BlockFileName(std::uint64_t offset) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llX", static_cast<unsigned long long>(offset));
  return name;
}

void WriteBlockFile(const std::filesystem::path& folder, std::uint64_t offset,
                    std::span<const std::uint8_t> bytes) {
  WriteBytesToFile(folder / BlockFileName(offset), bytes);
}

void WriteBytesToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowIoError(errno, path);
  try {
    WriteAllToDescriptor(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0 && errno != EINTR) ThrowIoError(errno, path);
}

void WriteAllToDescriptor(int fd, std::span<const std::uint8_t> bytes,
                          const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowIoError(errno, path);
    if (put == 0) throw RunError(kDiskFull, path);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}

}  // namespace pimbrook
