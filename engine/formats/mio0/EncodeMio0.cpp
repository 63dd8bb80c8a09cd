/*
 * Builds a MIO0 block in two steps: a parse splits the input into literals and references of at
 * most mio0::kMaxMatch bytes, then WriteStreamBlock lays those tokens out as kCodes tells. Both
 * encoders share kCodes and differ only in the parse.
 */
#include "formats/mio0/EncodeMio0.h"

#include "formats/lz/LzParse.h"
#include "formats/lz/SmallestParse.h"
#include "formats/mio0/Mio0Format.h"
#include "formats/streams/StreamLayout.h"
#include "formats/streams/WriteStreamBlock.h"

namespace pimbrook {

namespace {

// No length reaches the long form, which MIO0 does not have.
constexpr std::uint32_t kNoLongForm = mio0::kMaxMatch + 1;
constexpr StreamCodes kCodes{BlockFormat::kMio0, mio0::kMagic, kNoLongForm, mio0::WriteLink};

}  // namespace

std::vector<std::uint8_t> EncodeMio0(std::span<const std::uint8_t> input, EncoderContext& context) {
  return WriteStreamBlock(input, ParseLz(input, mio0::kMaxMatch, context), kCodes);
}

std::vector<std::uint8_t> EncodeMio0Smallest(std::span<const std::uint8_t> input,
                                             EncoderContext& context) {
  // Takes the same threshold as kCodes, so that the parse and the writer agree on which lengths
  // cost a chunk byte.
  static constexpr LzCosts kCosts{mio0::kMaxMatch, kNoLongForm, kMaskWordTokens, kMaskWordBytes};
  return WriteStreamBlock(input, ParseLzSmallest(input, kCosts, context), kCodes);
}

}  // namespace pimbrook
