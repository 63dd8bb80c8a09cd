#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "formats/BlockFaults.h"
#include "formats/lz/BoundedDecode.h"
#include "formats/streams/StreamLayout.h"
#include "formats/streams/StreamTokenDecoder.h"

// The bounded decode of the formats with mask, link and chunk streams, shaped by the `Codes` of
// StreamTokenDecoder: one token at a time, each stream read in pieces.
namespace pimbrook {

template <typename Codes, typename Output>
std::uint64_t WalkStreams(const BlockSlice& slice, const StreamBounds& bounds, std::uint64_t offset,
                          Output& out) {
  SliceCursor mask(slice, bounds.maskAt, bounds.maskAt + bounds.maskSize);
  SliceCursor link(slice, bounds.linkAt, bounds.linkAt + bounds.linkSize);
  SliceCursor chunk(slice, bounds.chunkAt, bounds.chunkAt + bounds.chunkSize);
  const BlockAt where{Codes::kFormat, offset};
  auto tooShort = [&](BlockPart part) { ThrowCorrupt(where, Flaw::kStreamTooShort, part); };
  auto chunkByte = [&] {
    if (chunk.Left() == 0) tooShort(BlockPart::kChunkStream);
    return chunk.Next();
  };
  const auto size = static_cast<std::uint64_t>(bounds.size);
  unsigned flags = 0;
  for (int left = 0; out.Produced() < size; --left, flags <<= 1) {
    if (left == 0) {
      if (mask.Left() == 0) tooShort(BlockPart::kMaskStream);
      flags = mask.Next();
      left = 8;
    }
    if (flags & 0x80) {
      out.Literal(chunkByte());
      continue;
    }
    if (link.Left() < 2) tooShort(BlockPart::kLinkStream);
    const std::uint8_t at[2] = {link.Next(), link.Next()};  // braces read them in order
    const auto [distance, code] = Codes::ReadLink(at);
    std::size_t length = Codes::ShortLength(code);
    if constexpr (Codes::kLongForm) {
      if (code == 0) length = Codes::LongLength(chunkByte());
    }
    if (distance > out.Produced()) {
      ThrowCorrupt(where, Flaw::kReferenceBeforeStart, BlockPart::kLinkStream,
                   static_cast<std::int64_t>(distance), static_cast<std::int64_t>(out.Produced()));
    }
    // Bytes a final reference would produce past the end are dropped.
    out.Copy(distance,
             static_cast<std::size_t>(std::min<std::uint64_t>(length, size - out.Produced())));
  }
  return bounds.chunkAt + chunk.Used();
}

// The block whose signature starts `slice`, its header checked as DecodeStreamSlice checks it.
template <typename Codes>
BlockExtent DecodeStreamsBounded(const BlockSlice& slice, std::uint64_t offset, ByteSink* sink) {
  std::uint8_t header[16];
  const StreamBounds bounds =
      CheckStreamHeader<Codes>(ReadHeader(slice, header), slice.Size(), offset);
  return WalkInto(sink, static_cast<std::uint64_t>(bounds.size),
                  [&](auto& out) { return WalkStreams<Codes>(slice, bounds, offset, out); });
}

}  // namespace pimbrook
