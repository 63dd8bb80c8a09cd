#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The decoders' copies of a back-reference. Both run front to back, so a source that overlaps the
// destination repeats its pattern, and both may write up to kCopyOvershoot bytes past the match's
// end: callers keep that much room in the output.
namespace pimbrook {

inline constexpr std::size_t kCopyOvershoot = 32;

// For distances of 16 or more, 16 bytes at a time.
inline void FarCopy(std::uint8_t* to, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = to - distance;
  std::memcpy(to, from, 16);
  std::memcpy(to + 16, from + 16, 16);
  for (std::size_t k = 32; k < length; k += 16) std::memcpy(to + k, from + k, 16);
}

// For distances under 8 the first 8 bytes are laid down so that the rest can be copied 8 at a
// time from a source at least 8 bytes back, which repeats the pattern correctly.
inline void NearCopy(std::uint8_t* to, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = to - distance;
  if (distance == 1) {
    std::memset(to, from[0], length);
    return;
  }
  if (distance < 8) {
    static constexpr std::uint8_t kAhead[8] = {0, 1, 2, 1, 0, 4, 4, 4};
    static constexpr std::int8_t kBack[8] = {0, 0, 0, -1, -4, 1, 2, 3};
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = from[3];
    from += kAhead[distance];
    std::memcpy(to + 4, from, 4);
    from -= kBack[distance];
  } else {
    std::memcpy(to, from, 8);
    from += 8;
  }
  for (std::size_t k = 8; k < length; k += 8, from += 8) std::memcpy(to + k, from, 8);
}

inline void CopyMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
  if (distance >= 16) {
    FarCopy(to, distance, length);
  } else {
    NearCopy(to, distance, length);
  }
}

}  // namespace pimbrook
