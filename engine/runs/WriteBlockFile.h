#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace pimbrook {

// The block's offset as at least 8 uppercase hexadecimal digits: 0x5C0 gives "000005C0".
std::string BlockFileName(std::uint64_t offset);

// Creates or truncates `folder`/BlockFileName(offset) and writes `bytes` to it. A failed write
// leaves the bytes stored before it. An empty folder means the current working directory.
void WriteBlockFile(const std::filesystem::path& folder, std::uint64_t offset,
                    std::span<const std::uint8_t> bytes);

// Creates or truncates `path` and writes `bytes` to it, with the same checks and messages.
void WriteBytesToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Writes all of `bytes` to an open descriptor; errors name `path`. A full disk is "Disk full".
void WriteAllToDescriptor(int fd, std::span<const std::uint8_t> bytes,
                          const std::filesystem::path& path);

}  // namespace pimbrook
