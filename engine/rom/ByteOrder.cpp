/*
 * Recognises a ROM's byte order from its first four bytes, names it, and reverses each 2-byte or
 * 4-byte unit to reach big-endian.
 */
#include "rom/ByteOrder.h"

#include <algorithm>
#include <array>

namespace pimbrook {

RomByteOrder DetectByteOrder(std::span<const std::uint8_t> rom) {
  // Too few bytes to compare; this also keeps the indexing below within the span.
  if (rom.size() < 4) return RomByteOrder::kUnknown;
  std::array<std::uint8_t, 4> first{rom[0], rom[1], rom[2], rom[3]};
  if (first == std::array<std::uint8_t, 4>{0x80, 0x37, 0x12, 0x40}) return RomByteOrder::kBigEndian;
  if (first == std::array<std::uint8_t, 4>{0x37, 0x80, 0x40, 0x12})
    return RomByteOrder::kByteSwapped;
  if (first == std::array<std::uint8_t, 4>{0x40, 0x12, 0x37, 0x80})
    return RomByteOrder::kLittleEndian;
  return RomByteOrder::kUnknown;
}

std::string_view ByteOrderName(RomByteOrder order) {
  switch (order) {
    case RomByteOrder::kBigEndian:
      return "big-endian";
    case RomByteOrder::kByteSwapped:
      return "byte-swapped";
    case RomByteOrder::kLittleEndian:
      return "little-endian";
    case RomByteOrder::kUnknown:
      break;
  }
  return "unknown";
}

void ConvertToBigEndian(std::span<std::uint8_t> rom, RomByteOrder order) {
  // Zero stands for nothing to convert, which covers big-endian and unknown alike.
  std::size_t unit = order == RomByteOrder::kByteSwapped    ? 2
                     : order == RomByteOrder::kLittleEndian ? 4
                                                            : 0;
  if (unit == 0) return;
  // Byte-swapped 37 80 40 12 becomes 80 37 12 40. With units of 4, six bytes have the first four
  // reversed and the last two left.
  for (std::size_t at = 0; at + unit <= rom.size(); at += unit) {
    std::reverse(rom.begin() + at, rom.begin() + at + unit);
  }
}

}  // namespace pimbrook
