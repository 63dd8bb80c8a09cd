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
  bool written = false;  // whether the fix changed the ROM
};

// The header checksum of the ROM at `romPath`, whatever its byte order.
RomChecksum CheckRomChecksum(const std::filesystem::path& romPath);
RomChecksum CheckRomChecksum(const InputFile& rom);

// Writes the computed pair into the ROM itself, in its own byte order: 8 bytes in place, through
// links, keeping the file's inode, mode and owner. Nothing is written when the stored pair already
// agrees, nor when the pair cannot be computed; the result says why.
RomChecksum FixRomChecksum(const std::filesystem::path& romPath);

// Stores the computed pair in a big-endian image when it can be computed; says what it found.
N64Checksum UpdateChecksum(std::span<std::uint8_t> bigEndianImage);

}  // namespace pimbrook
