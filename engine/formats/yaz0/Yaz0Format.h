#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/lz/LzLayout.h"

// Yaz0: a 16-byte header, then one stream of groups.
//
//   0x00  "Yaz0"
//   0x04  decompressed size S (big-endian)
//   0x08  8 reserved bytes: zero in N64 ROMs, but nothing depends on them
//   0x10  groups: a flag byte, read from the top bit (1 = literal, 0 = reference), then its tokens
//
// A literal is one byte. A reference is two bytes b1 b2: the distance is ((b1 & 0xF) << 8 | b2) +
// 1; the top 4 bits N of b1 give the length N + 2, or, when N is 0, a third byte b3 gives b3 + 18.
// A group holds up to 8 tokens; the last one stops at the token that completes S, and nothing
// follows it.
//
// Worked example: 59617A30 00000008 00000000 00000000 C0 41 42 4001. The flags C0 give two literals
// "AB", then a reference: 4001 is length 6 at distance 2, so S = 8 bytes "ABABABAB", and the block
// ends after its third token, 21 bytes in.
namespace pimbrook::yaz0 {

inline constexpr std::array<std::uint8_t, lz::kMagicSize> kMagic = {'Y', 'a', 'z', '0'};
inline constexpr std::uint32_t kLongFormFrom = lz::kLongFormFrom;  // these take a third byte
inline constexpr std::uint32_t kMaxMatch = lz::kLongFormMaxMatch;
inline constexpr std::size_t kGroupTokens = 8;

struct HeaderField : lz::HeaderField {
  static constexpr std::size_t kReserved = 8;
};

// The first two bytes of a reference taken apart: the length is `code` + 2, or the third byte + 18
// when `code` is 0.
using Reference = lz::Reference;

inline Reference ReadReference(const std::uint8_t* at) {
  return lz::ReadReference(at);
}

using lz::LongLength;  // from the third byte
using lz::ShortLength;

// Writes a reference and returns how many bytes it took, 2 or 3.
inline std::size_t WriteReference(std::uint8_t* to, std::uint32_t length, std::uint32_t distance) {
  const bool longForm = length >= kLongFormFrom;
  lz::WriteReference(to, longForm ? 0 : length - 2, distance);
  if (longForm) to[2] = static_cast<std::uint8_t>(length - kLongFormFrom);
  return longForm ? 3 : 2;
}

}  // namespace pimbrook::yaz0
