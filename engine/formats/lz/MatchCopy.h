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
    // Up to 32 bytes, as the overshoot allows, in four stores: a library fill's call costs more
    // than the short fills of a format without long references (MIO0's 274 "A"s in the decode
    // benchmark).
    if (length > 32) return static_cast<void>(std::memset(to, from[0], length));
    const std::uint64_t eight = from[0] * std::uint64_t{0x0101010101010101};
    for (std::size_t k = 0; k < 32; k += 8) std::memcpy(to + k, &eight, 8);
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

// `length` bytes, from one Word's size to two, as two Words that may overlap.
template <typename Word>
void CopyTwoWords(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  Word head, tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + length - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + length - sizeof tail, &tail, sizeof tail);
}

// The copies below write exactly the bytes asked for, for the ends of an output with no room
// behind them. A run of 1 to 16 bytes takes two overlapping loads and stores (or three single
// bytes, which cover any run of 1 to 3), rather than a library call, which for the few bytes of
// a tiny block's tokens costs more than the copy itself; longer runs are the library's. The
// widths were chosen on the decode benchmark's tiny blocks (DecodeTiny*).
inline void CopyExact(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  if (length > 16) {
    std::memcpy(to, from, length);
  } else if (length >= 8) {
    CopyTwoWords<std::uint64_t>(to, from, length);
  } else if (length >= 4) {
    CopyTwoWords<std::uint32_t>(to, from, length);
  } else if (length > 0) {
    const std::uint8_t first = from[0], middle = from[length / 2], last = from[length - 1];
    to[0] = first;
    to[length / 2] = middle;
    to[length - 1] = last;
  }
}

// `length` bytes of `value`: a match at distance 1. A short one is copied from 16 of them, which
// the compiler keeps in a register.
inline void FillExact(std::uint8_t* to, std::uint8_t value, std::size_t length) {
  if (length > 16) {
    std::memset(to, value, length);
    return;
  }
  std::uint8_t sixteen[16];
  std::memset(sixteen, value, sizeof sixteen);
  CopyExact(to, sixteen, length);
}

// A match `distance` back of exactly `length` bytes. A source that overlaps the destination is a
// pattern of `distance` bytes: the bytes written so far repeat it, so each copy may take twice
// as many as the one before from twice as far back, and never overlaps itself.
inline void CopyMatchExact(std::uint8_t* to, std::size_t distance, std::size_t length) {
  if (distance == 1) return FillExact(to, to[-1], length);
  for (std::size_t back = distance; length > 0; back *= 2) {
    const std::size_t step = back < length ? back : length;
    CopyExact(to, to - back, step);
    to += step;
    length -= step;
  }
}

inline void CopyMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
  if (distance >= 16) {
    FarCopy(to, distance, length);
  } else {
    NearCopy(to, distance, length);
  }
}

// A checked walk's match: at `at` of an output of `size` bytes, its bytes past the end dropped, and
// copied wide where the room behind it allows. Returns how many bytes it gave.
inline std::size_t CopyMatchWithin(std::uint8_t* out, std::size_t at, std::size_t size,
                                   std::size_t distance, std::size_t length) {
  if (size - at >= length + kCopyOvershoot) {
    CopyMatch(out + at, distance, length);
    return length;
  }
  length = length < size - at ? length : size - at;
  CopyMatchExact(out + at, distance, length);
  return length;
}

}  // namespace pimbrook
