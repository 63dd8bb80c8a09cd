#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pimbrook {

// N64 images circulate in three byte orders, told apart by their first word.
enum class RomByteOrder {
  kBigEndian,     // 80 37 12 40, the console's own order
  kByteSwapped,   // 37 80 40 12, every 16-bit pair swapped
  kLittleEndian,  // 40 12 37 80, every 32-bit word reversed
  kUnknown,       // anything else: read as it stands
};

RomByteOrder DetectByteOrder(std::span<const std::uint8_t> rom);
std::string_view ByteOrderName(RomByteOrder order);

// Rewrites the image in place into big-endian order; trailing bytes that make no whole unit stay.
void ConvertToBigEndian(std::span<std::uint8_t> rom, RomByteOrder order);

}  // namespace pimbrook
