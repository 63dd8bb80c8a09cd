#pragma once

#include <cstdint>
#include <span>

#include "formats/BlockFaults.h"
#include "formats/lz/LzLayout.h"

// The header Yay0 and MIO0 share: the size, then the offsets of the link and chunk streams, with
// the mask stream between the header and the link stream.
namespace pimbrook {

struct StreamHeaderField : lz::HeaderField {
  static constexpr std::size_t kLinkOffset = 8, kChunkOffset = 12;
};

struct Streams {
  std::span<const std::uint8_t> mask, link, chunk;
};

struct StreamLayout {
  std::int32_t size;
  std::uint64_t chunkStart;  // relative to the signature
  Streams streams;           // the chunk stream runs to the end of the block's bytes
};

// Where the streams lie, from the signature on.
struct StreamBounds {
  std::int32_t size;
  std::uint64_t maskAt, maskSize, linkAt, linkSize, chunkAt, chunkSize;
};

// Checks the header that `header` starts with, for a block whose bytes from the signature to the
// end of the image, or at least StreamLayoutReach, number `sliceSize`; in the order that decides
// which failure is reported first. Only the header's 16 bytes are read.
StreamBounds ReadStreamBounds(std::span<const std::uint8_t> header, std::uint64_t sliceSize,
                              const BlockAt& where);

// The streams of `block`, which holds the slice that `bounds` were read for.
StreamLayout StreamsOf(std::span<const std::uint8_t> block, const StreamBounds& bounds);

// The most bytes from the signature on that the block with this header can use: every token takes
// at most one chunk byte. Given fewer than 16 header bytes, 16.
std::uint64_t StreamLayoutReach(std::span<const std::uint8_t> header);

}  // namespace pimbrook
