#include "runs/WriteBlockFile.h"

#include "platform/OutputFile.h"

namespace pimbrook {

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
