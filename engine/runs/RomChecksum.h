#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/InputFile.h"
#include "rom/ByteOrder.h"
#include "rom/N64Checksum.h"

namespace pimbrook {

struct RomChecksum {
  RomByteOrder order = RomByteOrder::kUnknown;
  N64Checksum checksum;
};

// The header checksum of the ROM at `romPath`, whatever its byte order.
RomChecksum CheckRomChecksum(const std::filesystem::path& romPath);
RomChecksum CheckRomChecksum(const InputFile& rom);

// Writes the computed pair into the ROM itself, in its own byte order, through a temporary file
// and a rename; nothing else changes. When the pair cannot be computed nothing is written, and the
// result says why.
RomChecksum FixRomChecksum(const std::filesystem::path& romPath);

// Stores the computed pair in a big-endian image when it can be computed; says what it found.
N64Checksum UpdateChecksum(std::span<std::uint8_t> bigEndianImage);

}  // namespace pimbrook
