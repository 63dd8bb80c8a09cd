#pragma once

#include <cstdint>
#include <span>

namespace pimbrook {

// The zlib CRC-32 (reflected 0xEDB88320, all-ones start and final inversion).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace pimbrook
