#pragma once

#include <cstdint>
#include <span>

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

// Checks the header of the block that `block` starts with, in the order that decides which failure
// is reported first.
StreamLayout ReadStreamLayout(std::span<const std::uint8_t> block);

// The most bytes from the signature on that the block with this header can use: every token takes
// at most one chunk byte. Given fewer than 16 header bytes, 16.
std::uint64_t StreamLayoutReach(std::span<const std::uint8_t> header);

}  // namespace pimbrook
