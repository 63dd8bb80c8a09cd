#include "formats/mio0/EncodeMio0.h"

#include "formats/lz/LzParse.h"
#include "formats/mio0/Mio0Format.h"
#include "formats/streams/WriteStreamBlock.h"

namespace pimbrook {

std::vector<std::uint8_t> EncodeMio0(std::span<const std::uint8_t> input, EncoderContext& context) {
  // No length reaches the long form, which MIO0 does not have.
  static constexpr StreamCodes kCodes{BlockFormat::kMio0, mio0::kMagic, mio0::kMaxMatch + 1,
                                      mio0::WriteLink};
  return WriteStreamBlock(input, ParseLz(input, mio0::kMaxMatch, context), kCodes);
}

}  // namespace pimbrook
