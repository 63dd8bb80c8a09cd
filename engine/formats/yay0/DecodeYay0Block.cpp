/*
 * Binds the shared stream decoders to Yay0 through Yay0Codes. The in-memory decode and the bounded
 * one take the same codes, so both read references alike and check the header in the same way.
 */
#include "formats/yay0/DecodeYay0Block.h"

#include "formats/streams/BoundedStreamWalk.h"
#include "formats/streams/StreamLayout.h"
#include "formats/streams/StreamTokenDecoder.h"
#include "formats/yay0/Yay0Format.h"

namespace pimbrook {
namespace {

struct Yay0Codes {
  static constexpr BlockFormat kFormat = BlockFormat::kYay0;
  static constexpr std::size_t kMaxMatch = yay0::kMaxMatch;
  // Lets code 0 take its length from the chunk stream. The fast path computes both lengths before
  // choosing, so ShortLength and LongLength must accept any code or byte.
  static constexpr bool kLongForm = true;
  static yay0::Link ReadLink(const std::uint8_t* at) { return yay0::ReadLink(at); }
  static std::size_t ShortLength(std::size_t code) { return yay0::ShortLength(code); }
  static std::size_t LongLength(std::uint8_t chunkByte) { return yay0::LongLength(chunkByte); }
};

}  // namespace

DecodedBlock DecodeYay0Slice(std::span<const std::uint8_t> slice, std::uint64_t offset,
                             ByteBuffer& out) {
  return DecodeStreamSlice<Yay0Codes>(slice, offset, out);
}

BlockExtent DecodeYay0Bounded(const BlockSlice& slice, std::uint64_t offset, ByteSink* sink) {
  return DecodeStreamsBounded<Yay0Codes>(slice, offset, sink);
}

std::uint64_t Yay0BlockReach(std::span<const std::uint8_t> header) {
  return StreamLayoutReach(header);
}

}  // namespace pimbrook
