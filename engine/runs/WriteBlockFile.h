#pragma once

#include <cstdint>
#include <filesystem>

#include "base/BlockFileName.h"

namespace pimbrook {

// `folder`/BlockFileName(offset); an empty folder means the current working directory.
std::filesystem::path BlockFilePath(const std::filesystem::path& folder, std::uint64_t offset);

}  // namespace pimbrook
