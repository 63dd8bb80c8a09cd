#include "runs/WriteBlockFile.h"

#include <cstdio>

#include "platform/OutputFile.h"

namespace pimbrook {

std::string BlockFileName(std::uint64_t offset) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llX", static_cast<unsigned long long>(offset));
  return name;
}

std::filesystem::path BlockFilePath(const std::filesystem::path& folder, std::uint64_t offset) {
  return folder / BlockFileName(offset);
}

std::filesystem::path WriteBlockFile(const std::filesystem::path& folder, std::uint64_t offset,
                                     std::span<const std::uint8_t> bytes,
                                     const std::optional<FileIdentity>& rom) {
  std::filesystem::path file = BlockFilePath(folder, offset);
  WriteFileWhole(file, bytes, rom);
  return file;
}

}  // namespace pimbrook
