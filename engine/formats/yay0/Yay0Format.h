#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/lz/LzLayout.h"

// Yay0: a 16-byte header, then three streams.
//
//   0x00  "Yay0"
//   0x04  decompressed size S (big-endian)
//   0x08  link stream offset, from the block's start
//   0x0C  chunk stream offset, from the block's start
//   0x10  mask stream: big-endian 32-bit words, read from the top bit; 1 = literal, 0 = reference
//
// A literal takes the next chunk byte. A reference takes the next 2-byte link code: its low 12 bits
// are the distance minus 1; its top 4 bits N give the length N + 2, or, when N is 0, the next chunk
// byte plus 18. Literal and length bytes share the chunk stream in the order the tokens use them.
//
// Worked example: 59617930 00000008 00000014 00000016 C0000000 4001 4142. The mask C0 gives two
// literals "AB", then a reference: link 4001 is length 6 at distance 2, so S = 8 bytes "ABABABAB".
namespace pimbrook::yay0 {

inline constexpr std::array<std::uint8_t, lz::kMagicSize> kMagic = {'Y', 'a', 'y', '0'};
inline constexpr std::uint32_t kLongFormFrom = lz::kLongFormFrom;  // these take a chunk byte
inline constexpr std::uint32_t kMaxMatch = lz::kLongFormMaxMatch;

// A link code taken apart: the length is `code` + 2, or the next chunk byte + 18 when `code` is 0.
using Link = lz::Reference;

inline Link ReadLink(const std::uint8_t* at) {
  return lz::ReadReference(at);
}

using lz::LongLength;  // from the chunk byte
using lz::ShortLength;

// Writes the link code of a reference; from kLongFormFrom on, the length goes in the chunk stream
// as a byte of length - kLongFormFrom.
inline void WriteLink(std::uint8_t* to, std::uint32_t length, std::uint32_t distance) {
  lz::WriteReference(to, length < kLongFormFrom ? length - 2 : 0, distance);
}

}  // namespace pimbrook::yay0
