#include "formats/streams/StreamLayout.h"

#include <algorithm>

#include "base/RunError.h"
#include "formats/BlockFaults.h"

namespace pimbrook {
namespace {

using Field = StreamHeaderField;
constexpr std::int64_t kHeader = lz::kHeaderSize;

}  // namespace

StreamLayout ReadStreamLayout(std::span<const std::uint8_t> block) {
  StreamLayout layout{};
  layout.size = ReadSignedField(block, Field::kSize);
  if (layout.size < 0) throw RunError(kRangeCheckError);
  const std::int64_t link = ReadSignedField(block, Field::kLinkOffset);
  const std::int64_t chunk = ReadSignedField(block, Field::kChunkOffset);
  layout.streams.mask = StreamAt(block, kHeader, link - kHeader);
  layout.streams.link = StreamAt(block, link, chunk - link);
  layout.chunkStart = static_cast<std::uint64_t>(chunk);
  if (layout.chunkStart < block.size()) layout.streams.chunk = block.subspan(layout.chunkStart);
  return layout;
}

std::uint64_t StreamLayoutReach(std::span<const std::uint8_t> header) {
  if (header.size() < lz::kHeaderSize) return lz::kHeaderSize;
  const std::int64_t size = ReadSignedField(header, Field::kSize);
  const std::int64_t link = ReadSignedField(header, Field::kLinkOffset);
  const std::int64_t chunk = ReadSignedField(header, Field::kChunkOffset);
  // A header that fails before the chunk stream needs no more than the streams it names.
  if (size < 0 || link < kHeader) return lz::kHeaderSize;
  if (chunk < link) return static_cast<std::uint64_t>(link);
  const std::int64_t tokens = (link - kHeader) * 8;
  return static_cast<std::uint64_t>(chunk + std::min(size, tokens));
}

}  // namespace pimbrook
