#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/BlockFileName.h"
#include "platform/InputFile.h"

namespace pimbrook {

// `folder`/BlockFileName(offset); an empty folder means the current working directory.
std::filesystem::path BlockFilePath(const std::filesystem::path& folder, std::uint64_t offset);

// Writes `bytes` as the block's file in `folder`, whole or not at all, never in place of `rom`;
// returns the file's path.
std::filesystem::path WriteBlockFile(const std::filesystem::path& folder, std::uint64_t offset,
                                     std::span<const std::uint8_t> bytes,
                                     const std::optional<FileIdentity>& rom = std::nullopt);

}  // namespace pimbrook
