#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/lz/LzLayout.h"

// MIO0: a 16-byte header, then three streams, laid out as in Yay0.
//
//   0x00  "MIO0"
//   0x04  decompressed size S (big-endian)
//   0x08  link stream offset, from the block's start
//   0x0C  chunk stream offset, from the block's start
//   0x10  mask stream: big-endian 32-bit words, read from the top bit; 1 = literal, 0 = reference
//
// A literal takes the next chunk byte. A reference takes the next 2-byte link code: its low 12 bits
// are the distance minus 1, its top 4 bits N give the length N + 3. There is no long form, so the
// chunk stream holds literals only.
//
// Worked example: 4D494F30 00000008 00000014 00000016 C0000000 3001 4142. The mask C0 gives two
// literals "AB", then a reference: link 3001 is length 6 at distance 2, so S = 8 bytes "ABABABAB".
namespace pimbrook::mio0 {

inline constexpr std::array<std::uint8_t, lz::kMagicSize> kMagic = {'M', 'I', 'O', '0'};
inline constexpr std::uint32_t kMaxMatch = lz::kMinMatch + (1u << lz::kCodeBits) - 1;

// A link code taken apart: the length is `code` + 3.
using Link = lz::Reference;

inline Link ReadLink(const std::uint8_t* at) {
  return lz::ReadReference(at);
}

inline std::size_t LinkLength(std::size_t code) {
  return code + lz::kMinMatch;
}

inline void WriteLink(std::uint8_t* to, std::uint32_t length, std::uint32_t distance) {
  lz::WriteReference(to, length - lz::kMinMatch, distance);
}

}  // namespace pimbrook::mio0
