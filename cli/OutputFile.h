#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace pimbrook::cli {

// "-" as an output path stands for standard output.
inline const std::filesystem::path kStandardOutput = "-";

// Throws when writing `output` would replace `input` itself (symlinks and other names included).
void RefuseToOverwrite(const std::filesystem::path& input, const std::filesystem::path& output);

// Writes the bytes to `output`, created or truncated, or to standard output for "-".
void WriteOutput(const std::filesystem::path& output, std::span<const std::uint8_t> bytes);

}  // namespace pimbrook::cli
