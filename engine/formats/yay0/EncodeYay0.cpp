/*
 * Builds a Yay0 block by parsing the input into literals and references, then having
 * WriteStreamBlock write the tokens as kCodes tells. The two encoders differ only in the parse.
 */
#include "formats/yay0/EncodeYay0.h"

#include "formats/lz/LzParse.h"
#include "formats/lz/SmallestParse.h"
#include "formats/streams/StreamLayout.h"
#include "formats/streams/WriteStreamBlock.h"
#include "formats/yay0/Yay0Format.h"

namespace pimbrook {

namespace {

// WriteLink gives code 0 from kLongFormFrom on, and WriteStreamBlock adds the length byte from the
// same threshold; if the two differed, lengths would decode wrongly.
constexpr StreamCodes kCodes{BlockFormat::kYay0, yay0::kMagic, yay0::kLongFormFrom,
                             yay0::WriteLink};

}  // namespace

std::vector<std::uint8_t> EncodeYay0(std::span<const std::uint8_t> input, EncoderContext& context) {
  return WriteStreamBlock(input, ParseLz(input, yay0::kMaxMatch, context), kCodes);
}

std::vector<std::uint8_t> EncodeYay0Smallest(std::span<const std::uint8_t> input,
                                             EncoderContext& context) {
  static constexpr LzCosts kCosts{yay0::kMaxMatch, yay0::kLongFormFrom, kMaskWordTokens,
                                  kMaskWordBytes};
  return WriteStreamBlock(input, ParseLzSmallest(input, kCosts, context), kCodes);
}

}  // namespace pimbrook
