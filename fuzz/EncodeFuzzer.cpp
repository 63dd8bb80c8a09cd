// Encodes arbitrary bytes in the format that the first byte picks, holds the block against the
// plain encoder's, byte for byte, and decodes it back; then the smallest block of the same bytes,
// which must decode back, be no longer than the first, and, for inputs small enough for the plain
// shortest path, be as long as its block, and have the plain search's longest match at every
// position. One process encodes input after input with the same working memory, as a ROM's blocks
// are encoded.
#include <algorithm>
#include <cstdint>
#include <string>

#include "PlainEncode.h"
#include "Require.h"
#include "base/ByteBuffer.h"
#include "formats/BlockFormat.h"
#include "formats/EncoderContext.h"
#include "formats/lz/EveryLongest.h"

namespace pimbrook::fuzz {
namespace {

// The plain shortest path weighs every length at every position in every state of the flags: on
// longer inputs a run would do a handful of inputs a second.
constexpr std::size_t kPlainSmallestUpTo = 1024;

void RequireDecodes(BlockFormat format, const std::vector<std::uint8_t>& block,
                    const std::vector<std::uint8_t>& input, const std::string& what) {
  ByteBuffer out;
  const DecodedBlock decoded = DecodeBlockSlice(format, block, 0, out);
  Require(std::equal(decoded.bytes.begin(), decoded.bytes.end(), input.begin(), input.end()),
          what + " does not decode to its input");
}

void RequireEveryLongest(plain::Format format, const std::vector<std::uint8_t>& input,
                         EncoderContext& context, const std::string& name) {
  const std::uint32_t maxMatch = plain::Facts(format).maxMatch;
  FindEveryLongest(input, maxMatch, context);
  for (std::size_t pos = 0; pos < input.size(); ++pos) {
    Require(context.smallest.longest[pos].length ==
                plain::LongestMatch(input, pos, plain::kMinMatch, maxMatch).length,
            name + " longest match at a position differs from the plain search's");
  }
}

void CheckEncode(BlockFormat format, const std::vector<std::uint8_t>& input) {
  const std::string name(FormatName(format));
  const plain::Format plainFormat = plain::FormatNamed(name);
  // Kept from input to input, as a run keeps it from block to block.
  static EncoderContext context;
  const std::vector<std::uint8_t> block = EncodeBlock(format, input, context);
  Require(block == plain::Encode(plainFormat, input), name + " block differs from the plain one");
  RequireDecodes(format, block, input, name + " block");
  const std::vector<std::uint8_t> smallest =
      EncodeBlock(format, input, context, EncodeParse::kSmallest);
  RequireDecodes(format, smallest, input, name + " smallest block");
  Require(smallest.size() <= block.size(), name + " smallest block is longer than the matching");
  if (input.size() <= kPlainSmallestUpTo) {
    Require(smallest.size() == plain::EncodeSmallest(plainFormat, input).size(),
            name + " smallest block differs in length from the plain shortest path's");
    RequireEveryLongest(plainFormat, input, context, name);
  }
}

}  // namespace
}  // namespace pimbrook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto format = static_cast<pimbrook::BlockFormat>(data[0] % pimbrook::kBlockFormats.size());
  pimbrook::fuzz::CheckEncode(format, {data + 1, data + size});
  return 0;
}
