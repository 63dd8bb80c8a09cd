#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/ByteBuffer.h"
#include "rom/ByteOrder.h"

namespace pimbrook {

// A whole ROM in big-endian order, with the order its file was in.
struct RomImage {
  ByteBuffer bytes;
  RomByteOrder order = RomByteOrder::kUnknown;

  std::span<std::uint8_t> View() noexcept { return {bytes.Data(), bytes.Size()}; }
};

// Reads the ROM and rewrites it in big-endian order, so offsets and contents are those of that
// image whatever order the file circulates in.
RomImage LoadRomImage(const std::filesystem::path& romPath);

}  // namespace pimbrook
