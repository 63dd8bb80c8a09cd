/*
 * Ties the MIO0 format to the shared stream decoders: one set of constants and link readers
 * parameterises both the whole-slice and the bounded decode, so the two interpret tokens alike.
 */
#include "formats/mio0/DecodeMio0Block.h"

#include "formats/mio0/Mio0Format.h"
#include "formats/streams/BoundedStreamWalk.h"
#include "formats/streams/StreamLayout.h"
#include "formats/streams/StreamTokenDecoder.h"

namespace pimbrook {
namespace {

struct Mio0Codes {
  static constexpr BlockFormat kFormat = BlockFormat::kMio0;
  static constexpr std::size_t kMaxMatch = mio0::kMaxMatch;
  // A length code of 0 is an ordinary shortest match of 3 bytes here, not, as in Yay0, a sign that
  // a further length byte follows.
  static constexpr bool kLongForm = false;
  static mio0::Link ReadLink(const std::uint8_t* at) { return mio0::ReadLink(at); }
  static std::size_t ShortLength(std::size_t code) { return mio0::LinkLength(code); }
};

}  // namespace

DecodedBlock DecodeMio0Slice(std::span<const std::uint8_t> slice, std::uint64_t offset,
                             ByteBuffer& out) {
  return DecodeStreamSlice<Mio0Codes>(slice, offset, out);
}

BlockExtent DecodeMio0Bounded(const BlockSlice& slice, std::uint64_t offset, ByteSink* sink) {
  return DecodeStreamsBounded<Mio0Codes>(slice, offset, sink);
}

// Only literals take chunk bytes, so the shared bound holds with room to spare.
std::uint64_t Mio0BlockReach(std::span<const std::uint8_t> header) {
  // Short headers are passed on unchecked, so the promised answer of 16 has to come from the
  // shared function.
  return StreamLayoutReach(header);
}

}  // namespace pimbrook
