/*
 * Routes calls on a block format to that format's codec through one constant table. A caller with
 * unidentified bytes can get the format from FormatOfMagic and pass it to the other functions.
 * DecodeBlockAt cuts the slice out of the image and hands it to DecodeBlockSlice, while both forms
 * of EncodeBlock go through the size check before an encoder runs. The table is never written, so
 * the functions here share no changing state.
 */
#include "formats/BlockFormat.h"

#include <algorithm>

#include "formats/BlockFaults.h"
#include "formats/EncoderContext.h"
#include "formats/mio0/DecodeMio0Block.h"
#include "formats/mio0/EncodeMio0.h"
#include "formats/mio0/Mio0Format.h"
#include "formats/yay0/DecodeYay0Block.h"
#include "formats/yay0/EncodeYay0.h"
#include "formats/yay0/Yay0Format.h"
#include "formats/yaz0/DecodeYaz0Block.h"
#include "formats/yaz0/EncodeYaz0.h"
#include "formats/yaz0/Yaz0Format.h"

namespace pimbrook {
namespace {

using Bytes = std::span<const std::uint8_t>;

// One row of the table. A new format needs a row, a BlockFormat value at the same position and an
// entry in kBlockFormats, which FormatOfMagic walks.
struct Codec {
  std::string_view name;
  std::array<std::uint8_t, 4> magic;
  std::uint32_t maxMatch;
  DecodedBlock (*decodeSlice)(Bytes slice, std::uint64_t offset, ByteBuffer& out);
  BlockExtent (*decodeBounded)(const BlockSlice& slice, std::uint64_t offset, ByteSink* sink);
  std::uint64_t (*reach)(Bytes header);
  std::vector<std::uint8_t> (*encode)(Bytes input, EncoderContext& context);
  std::vector<std::uint8_t> (*encodeSmallest)(Bytes input, EncoderContext& context);
};

// In the order of BlockFormat.
constexpr Codec kCodecs[] = {
    {"Yay0", yay0::kMagic, yay0::kMaxMatch, DecodeYay0Slice, DecodeYay0Bounded, Yay0BlockReach,
     EncodeYay0, EncodeYay0Smallest},
    {"MIO0", mio0::kMagic, mio0::kMaxMatch, DecodeMio0Slice, DecodeMio0Bounded, Mio0BlockReach,
     EncodeMio0, EncodeMio0Smallest},
    {"Yaz0", yaz0::kMagic, yaz0::kMaxMatch, DecodeYaz0Slice, DecodeYaz0Bounded, Yaz0BlockReach,
     EncodeYaz0, EncodeYaz0Smallest},
};

// The enum value is the row index, with no range check: kYaz0 is 2 and picks the third row, so
// `format` must be one of the enumerators.
const Codec& CodecOf(BlockFormat format) {
  return kCodecs[static_cast<std::size_t>(format)];
}

}  // namespace

std::string_view FormatName(BlockFormat format) {
  return CodecOf(format).name;
}

std::array<std::uint8_t, 4> FormatMagic(BlockFormat format) {
  return CodecOf(format).magic;
}

std::uint32_t FormatMaxMatch(BlockFormat format) {
  return CodecOf(format).maxMatch;
}

std::optional<BlockFormat> FormatOfMagic(std::span<const std::uint8_t> bytes) {
  // The std::equal below reads four bytes without knowing where `bytes` ends, so shorter input has
  // to leave here.
  if (bytes.size() < 4) return std::nullopt;
  for (BlockFormat format : kBlockFormats) {
    const std::array<std::uint8_t, 4>& magic = CodecOf(format).magic;
    if (std::equal(magic.begin(), magic.end(), bytes.begin())) return format;
  }
  return std::nullopt;
}

DecodedBlock DecodeBlockSlice(BlockFormat format, std::span<const std::uint8_t> slice,
                              std::uint64_t offset, ByteBuffer& out) {
  return CodecOf(format).decodeSlice(slice, offset, out);
}

DecodedBlock DecodeBlockAt(BlockFormat format, std::span<const std::uint8_t> image,
                           std::uint64_t offset, ByteBuffer& out) {
  // subspan requires an offset within the image. One equal to the size passes and gives the
  // decoder an empty slice.
  if (offset > image.size()) {
    ThrowCorrupt({format, offset}, Flaw::kPastEnd, BlockPart::kHeader, lz::kHeaderSize);
  }
  // The slice restarts positions at the signature; `offset` goes along so that errors can still
  // name the place in the image.
  return DecodeBlockSlice(format, image.subspan(static_cast<std::size_t>(offset)), offset, out);
}

BlockExtent DecodeBlockBounded(BlockFormat format, const BlockSlice& slice, std::uint64_t offset,
                               ByteSink* sink) {
  return CodecOf(format).decodeBounded(slice, offset, sink);
}

std::uint64_t BlockReach(BlockFormat format, std::span<const std::uint8_t> header) {
  return CodecOf(format).reach(header);
}

void CheckBlockInput(std::uint64_t size, const std::filesystem::path& file) {
  // The limit itself is allowed: 0x7FFFFFFF bytes pass, 0x80000000 throw.
  if (size > kLargestBlockInput) {
    throw RunError(Fault::kInputTooLarge)
        .About(file)
        .Sizes(static_cast<std::int64_t>(size), static_cast<std::int64_t>(kLargestBlockInput));
  }
}

std::vector<std::uint8_t> EncodeBlock(BlockFormat format, std::span<const std::uint8_t> input,
                                      EncoderContext& context, EncodeParse parse) {
  CheckBlockInput(input.size());
  const Codec& codec = CodecOf(format);
  return (parse == EncodeParse::kSmallest ? codec.encodeSmallest : codec.encode)(input, context);
}

std::vector<std::uint8_t> EncodeBlock(BlockFormat format, std::span<const std::uint8_t> input,
                                      EncodeParse parse) {
  EncoderContext context;
  return EncodeBlock(format, input, context, parse);
}

}  // namespace pimbrook
