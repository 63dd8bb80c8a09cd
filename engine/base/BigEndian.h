/*
 * Converts between 32-bit values and four bytes, highest first, on any host: 0x12345678 is stored
 * as 12 34 56 78.
 */
#pragma once

#include <cstdint>

namespace pimbrook {

inline std::uint32_t LoadBig32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
         at[3];
}

inline void StoreBig32(std::uint8_t* to, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace pimbrook
