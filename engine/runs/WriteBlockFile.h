#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pimbrook {

// The block's offset as at least 8 uppercase hexadecimal digits: 0x5C0 gives "000005C0".
std::string BlockFileName(std::uint64_t offset);

// `folder`/BlockFileName(offset); an empty folder means the current working directory.
std::filesystem::path BlockFilePath(const std::filesystem::path& folder, std::uint64_t offset);

}  // namespace pimbrook
