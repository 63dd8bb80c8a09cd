#include "formats/streams/StreamLayout.h"

#include <algorithm>

namespace pimbrook {
namespace {

using Field = StreamHeaderField;
constexpr std::int64_t kHeader = lz::kHeaderSize;

}  // namespace

std::uint64_t StreamLayoutReach(std::span<const std::uint8_t> header) {
  if (header.size() < lz::kHeaderSize) return lz::kHeaderSize;
  const std::int64_t size = SignedField(header, Field::kSize);
  const std::int64_t link = SignedField(header, Field::kLinkOffset);
  const std::int64_t chunk = SignedField(header, Field::kChunkOffset);
  // A header that fails before the chunk stream needs no more than the streams it names.
  if (size < 0 || link < kHeader) return lz::kHeaderSize;
  if (chunk < link) return static_cast<std::uint64_t>(link);
  const std::int64_t tokens = (link - kHeader) * 8;
  return static_cast<std::uint64_t>(chunk + std::min(size, tokens));
}

}  // namespace pimbrook
