/*
 * Turns the header of a block with mask, link and chunk streams into stream positions.
 * ReadStreamBounds needs only the header and the slice's size, so it serves both the in-memory
 * decode, which hands its bounds to StreamsOf, and the piecewise decode, which walks the bounds
 * directly. StreamLayoutReach works from a header that has not been checked yet.
 */
#include "formats/streams/StreamLayout.h"

#include <algorithm>

namespace pimbrook {
namespace {

using Field = StreamHeaderField;
constexpr std::int64_t kHeader = lz::kHeaderSize;

}  // namespace

StreamBounds ReadStreamBounds(std::span<const std::uint8_t> header, std::uint64_t sliceSize,
                              const BlockAt& where) {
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
  // These sizes are unsigned, so a link offset inside the header or a chunk offset before the link
  // stream would wrap to a huge size.
  bounds.maskSize = static_cast<std::uint64_t>(link - kHeader);
  bounds.linkAt = static_cast<std::uint64_t>(link);
  bounds.linkSize = static_cast<std::uint64_t>(chunk - link);
  bounds.chunkAt = static_cast<std::uint64_t>(chunk);
  // The header gives the chunk stream no end, so it takes the rest of the slice.
  bounds.chunkSize = bounds.chunkAt < sliceSize ? sliceSize - bounds.chunkAt : 0;
  return bounds;
}

StreamLayout StreamsOf(std::span<const std::uint8_t> block, const StreamBounds& bounds) {
  auto stream = [&](std::uint64_t at, std::uint64_t size) {
    // An empty stream never reaches subspan, whose offset must not exceed the block's size.
    return size == 0 ? std::span<const std::uint8_t>{} : block.subspan(at, size);
  };
  StreamLayout layout{};
  layout.size = bounds.size;
  layout.chunkStart = bounds.chunkAt;
  layout.streams = {stream(bounds.maskAt, bounds.maskSize), stream(bounds.linkAt, bounds.linkSize),
                    stream(bounds.chunkAt, bounds.chunkSize)};
  return layout;
}

std::uint64_t StreamLayoutReach(std::span<const std::uint8_t> header) {
  if (header.size() < lz::kHeaderSize) return lz::kHeaderSize;
  const std::int64_t size = SignedField(header, Field::kSize);
  const std::int64_t link = SignedField(header, Field::kLinkOffset);
  const std::int64_t chunk = SignedField(header, Field::kChunkOffset);
  // A header that fails before the chunk stream needs no more than the streams it names.
  if (size < 0 || link < kHeader) return lz::kHeaderSize;
  if (chunk < link) return static_cast<std::uint64_t>(link);
  // Each mask byte holds 8 flags, and a token yields at least one output byte, so neither bound
  // can be exceeded. With S = 8, link at 20 and chunk at 22, that is min(8, 32) chunk bytes and a
  // reach of 30.
  const std::int64_t tokens = (link - kHeader) * 8;
  return static_cast<std::uint64_t>(chunk + std::min(size, tokens));
}

}  // namespace pimbrook
