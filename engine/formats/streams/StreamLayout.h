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

// The mask stream is whole big-endian words of one flag a token.
inline constexpr std::uint32_t kMaskWordBytes = 4;
inline constexpr std::uint32_t kMaskWordTokens = 8 * kMaskWordBytes;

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
// which failure is reported first. Only the header's 16 bytes are read. Inline, as StreamsOf is:
// their structs handed back through memory cost a tiny block more than its tokens do.
inline StreamBounds ReadStreamBounds(std::span<const std::uint8_t> header, std::uint64_t sliceSize,
                                     const BlockAt& where) {
  using Field = StreamHeaderField;
  constexpr std::int64_t kHeader = lz::kHeaderSize;
  StreamBounds bounds{};
  bounds.size = ReadSignedField(header, Field::kSize, where, BlockPart::kSize);
  if (bounds.size < 0) ThrowCorrupt(where, Flaw::kBelowRange, BlockPart::kSize, bounds.size);
  const std::int64_t link =
      ReadSignedField(header, Field::kLinkOffset, where, BlockPart::kLinkOffset);
  const std::int64_t chunk =
      ReadSignedField(header, Field::kChunkOffset, where, BlockPart::kChunkOffset);
  CheckStreamBounds(sliceSize, kHeader, link, where, BlockPart::kLinkOffset,
                    BlockPart::kMaskStream);
  CheckStreamBounds(sliceSize, link, chunk, where, BlockPart::kChunkOffset, BlockPart::kLinkStream);
  bounds.maskAt = kHeader;
  bounds.maskSize = static_cast<std::uint64_t>(link - kHeader);
  bounds.linkAt = static_cast<std::uint64_t>(link);
  bounds.linkSize = static_cast<std::uint64_t>(chunk - link);
  bounds.chunkAt = static_cast<std::uint64_t>(chunk);
  bounds.chunkSize = bounds.chunkAt < sliceSize ? sliceSize - bounds.chunkAt : 0;
  return bounds;
}

// The streams of `block`, which holds the slice that `bounds` were read for.
inline StreamLayout StreamsOf(std::span<const std::uint8_t> block, const StreamBounds& bounds) {
  auto stream = [&](std::uint64_t at, std::uint64_t size) {
    return size == 0 ? std::span<const std::uint8_t>{} : block.subspan(at, size);
  };
  StreamLayout layout{};
  layout.size = bounds.size;
  layout.chunkStart = bounds.chunkAt;
  layout.streams = {stream(bounds.maskAt, bounds.maskSize), stream(bounds.linkAt, bounds.linkSize),
                    stream(bounds.chunkAt, bounds.chunkSize)};
  return layout;
}

// The most bytes from the signature on that the block with this header can use: every token takes
// at most one chunk byte. Given fewer than 16 header bytes, 16.
std::uint64_t StreamLayoutReach(std::span<const std::uint8_t> header);

}  // namespace pimbrook
