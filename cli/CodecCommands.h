#pragma once

#include <filesystem>

#include "Command.h"

namespace pimbrook::cli {

// FILE without a trailing .Yay0, .MIO0 or .Yaz0 (any case), or FILE with ".bin" added.
std::filesystem::path DefaultDecodeOutput(const std::filesystem::path& file);

Command DecodeCommand();
Command EncodeCommand();

}  // namespace pimbrook::cli
