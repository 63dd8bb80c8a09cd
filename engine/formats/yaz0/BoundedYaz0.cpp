#include <algorithm>

#include "formats/BlockFaults.h"
#include "formats/lz/BoundedDecode.h"
#include "formats/yaz0/DecodeYaz0Block.h"
#include "formats/yaz0/Yaz0Format.h"

namespace pimbrook {
namespace {

constexpr BlockFormat kFormat = BlockFormat::kYaz0;

// The token walk of the Yaz0 decoder, one token at a time over groups read in pieces.
template <typename Output>
std::uint64_t WalkGroups(const BlockSlice& slice, std::uint64_t size, std::uint64_t offset,
                         Output& out) {
  SliceCursor in(slice, lz::kHeaderSize, slice.Size());
  auto next = [&] {
    if (in.Left() == 0) {
      ThrowCorrupt({kFormat, offset}, Flaw::kStreamTooShort, BlockPart::kGroupStream);
    }
    return in.Next();
  };
  unsigned flags = 0;
  for (int left = 0; out.Produced() < size; --left, flags <<= 1) {
    if (left == 0) {
      flags = next();
      left = static_cast<int>(yaz0::kGroupTokens);
    }
    if (flags & 0x80) {
      out.Literal(next());
      continue;
    }
    const std::uint8_t at[2] = {next(), next()};  // braces read them in order
    const auto [distance, code] = yaz0::ReadReference(at);
    const std::size_t length = code == 0 ? yaz0::LongLength(next()) : yaz0::ShortLength(code);
    if (distance > out.Produced()) {
      ThrowCorrupt({kFormat, offset}, Flaw::kReferenceBeforeStart, BlockPart::kGroupStream,
                   static_cast<std::int64_t>(distance), static_cast<std::int64_t>(out.Produced()));
    }
    // Bytes a final reference would produce past the end are dropped.
    out.Copy(distance,
             static_cast<std::size_t>(std::min<std::uint64_t>(length, size - out.Produced())));
  }
  return lz::kHeaderSize + in.Used();
}

}  // namespace

BlockExtent DecodeYaz0Bounded(const BlockSlice& slice, std::uint64_t offset, ByteSink* sink) {
  std::uint8_t header[16];
  const std::uint64_t size = Yaz0CheckedSize(ReadHeader(slice, header), slice.Size(), offset);
  return WalkInto(sink, size, [&](auto& out) { return WalkGroups(slice, size, offset, out); });
}

}  // namespace pimbrook
