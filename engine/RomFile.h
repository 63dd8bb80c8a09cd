#pragma once

#include <filesystem>

#include "ByteBuffer.h"

namespace pimbrook {

// Reads the whole ROM image into memory. The file is opened for reading only and closed on return.
ByteBuffer ReadRomFile(const std::filesystem::path& romPath);

}  // namespace pimbrook
