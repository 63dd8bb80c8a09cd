#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/ByteBuffer.h"
#include "formats/DecodedBlock.h"
#include "formats/lz/BoundedDecode.h"

// The one place that knows which block formats there are; scans, commands and the window reach
// the codecs through it.
namespace pimbrook {

struct EncoderContext;

enum class BlockFormat { kYay0, kMio0, kYaz0 };

inline constexpr std::array<BlockFormat, 3> kBlockFormats = {BlockFormat::kYay0, BlockFormat::kMio0,
                                                             BlockFormat::kYaz0};

// The format's name, as in messages and file names; the one place it is spelled.
std::string_view FormatName(BlockFormat format);

// The 4-byte signature a block of the format starts with.
std::array<std::uint8_t, 4> FormatMagic(BlockFormat format);

// The longest back-reference the format can express.
std::uint32_t FormatMaxMatch(BlockFormat format);

// The format whose signature `bytes` starts with, if any.
std::optional<BlockFormat> FormatOfMagic(std::span<const std::uint8_t> bytes);

// The format's Decode...Slice. A block's slice is the part of the image it is read from: it starts
// at the block's signature, which lies at `offset` of the image, and runs to the image's end or at
// least BlockReach bytes.
DecodedBlock DecodeBlockSlice(BlockFormat format, std::span<const std::uint8_t> slice,
                              std::uint64_t offset, ByteBuffer& out);

// The same over the whole image, whose bytes from the block's signature, at `offset`, to its end
// the block may use; only those its tokens consume are read.
DecodedBlock DecodeBlockAt(BlockFormat format, std::span<const std::uint8_t> image,
                           std::uint64_t offset, ByteBuffer& out);

// The same decode in bounded memory, over a slice read piece by piece: the bytes go to `sink` in
// order, or with no sink are only counted. For blocks that IsLargeBlock finds too large to hold.
BlockExtent DecodeBlockBounded(BlockFormat format, const BlockSlice& slice, std::uint64_t offset,
                               ByteSink* sink);

// The most bytes from its signature on that the block with this header can use; given fewer than
// 16 header bytes, 16.
std::uint64_t BlockReach(BlockFormat format, std::span<const std::uint8_t> header);

// How an encoder chooses its tokens: as the console's own encoder does (kMatching), so that the
// bytes are the same, or for the fewest bytes the format allows (kSmallest), which every decoder
// reads alike but which are not the console's bytes.
enum class EncodeParse { kMatching, kSmallest };

// The most bytes a block may hold: every decoder reads the decompressed size as a signed 32-bit
// number, so a larger input would encode into a block that no decoder takes.
inline constexpr std::uint64_t kLargestBlockInput = 0x7FFFFFFF;

// Refuses an input of `size` bytes that no block can hold (kInputTooLarge, about `file` when
// given), as EncodeBlock does; for a caller that knows the size before it reads the bytes.
void CheckBlockInput(std::uint64_t size, const std::filesystem::path& file = {});

// Compresses `input` into one block of the format, in the working memory of `context`. Throws
// RunError when the input is too large for a block, before any work.
std::vector<std::uint8_t> EncodeBlock(BlockFormat format, std::span<const std::uint8_t> input,
                                      EncoderContext& context,
                                      EncodeParse parse = EncodeParse::kMatching);

// The same in working memory of its own, for a caller that encodes one block.
std::vector<std::uint8_t> EncodeBlock(BlockFormat format, std::span<const std::uint8_t> input,
                                      EncodeParse parse = EncodeParse::kMatching);

}  // namespace pimbrook
