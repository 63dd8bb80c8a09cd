/*
 * Parses the input into literals and references of at most yay0::kMaxMatch bytes, then lays them
 * out with lengths from kLongFormFrom on taking a chunk byte.
 */
#include "formats/yay0/EncodeYay0.h"

#include "formats/lz/LzParse.h"
#include "formats/streams/WriteStreamBlock.h"
#include "formats/yay0/Yay0Format.h"

namespace pimbrook {

std::vector<std::uint8_t> EncodeYay0(std::span<const std::uint8_t> input, EncoderContext& context) {
  static constexpr StreamCodes kCodes{BlockFormat::kYay0, yay0::kMagic, yay0::kLongFormFrom,
                                      yay0::WriteLink};
  return WriteStreamBlock(input, ParseLz(input, yay0::kMaxMatch, context), kCodes);
}

}  // namespace pimbrook
