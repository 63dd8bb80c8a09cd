#pragma once

#include <cstddef>
#include <cstdint>

// What the three N64 LZ formats share: a 16-byte header that starts with the 4-byte signature and
// the big-endian decompressed size, and back-references of a 4-bit length code above a 12-bit
// distance, so a window of 4096 bytes. Each format's own header (yay0/Yay0Format.h and
// the others) adds the rest.
namespace pimbrook::lz {

inline constexpr std::size_t kHeaderSize = 16;

struct HeaderField {
  static constexpr std::size_t kMagic = 0, kSize = 4;
};
inline constexpr std::size_t kMagicSize = HeaderField::kSize - HeaderField::kMagic;

// A reference's two bytes b1 b2: the length code is b1's top 4 bits, the distance minus 1 the
// remaining 12.
inline constexpr std::uint32_t kDistanceBits = 12;
inline constexpr std::uint32_t kCodeBits = 16 - kDistanceBits;
inline constexpr std::uint32_t kWindow = std::uint32_t{1} << kDistanceBits;

// No format codes a shorter match: a reference takes two bytes.
inline constexpr std::uint32_t kMinMatch = 3;

// Yay0 and Yaz0 give code N the length N + 2 and spend code 0 on the long form, a further byte
// plus 18; MIO0 gives code N the length N + 3 and has no long form.
inline constexpr std::uint32_t kLongFormFrom = (1u << kCodeBits) - 1 + 2 + 1;
inline constexpr std::uint32_t kLongFormMaxMatch = kLongFormFrom + 0xFF;

// A reference's length in the formats with the long form, from its code, or from its further byte
// when the code is 0.
inline std::size_t ShortLength(std::size_t code) {
  return code + 2;
}

inline std::size_t LongLength(std::uint8_t lengthByte) {
  return lengthByte + std::size_t{kLongFormFrom};
}

// A reference's two bytes taken apart.
struct Reference {
  std::size_t distance;
  std::size_t code;
};

inline Reference ReadReference(const std::uint8_t* at) {
  return {(std::size_t{at[0] & 0x0Fu} << 8 | at[1]) + 1, std::size_t{at[0]} >> (kDistanceBits - 8)};
}

inline void WriteReference(std::uint8_t* to, std::uint32_t code, std::uint32_t distance) {
  const std::uint32_t back = distance - 1;
  to[0] = static_cast<std::uint8_t>(code << (kDistanceBits - 8) | back >> 8);
  to[1] = static_cast<std::uint8_t>(back);
}

}  // namespace pimbrook::lz
