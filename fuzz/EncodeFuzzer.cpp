// Encodes arbitrary bytes in the format that the first byte picks, holds the block against the
// plain encoder's, byte for byte, and decodes it back. One process encodes input after input with
// the same working memory, as a ROM's blocks are encoded.
#include <algorithm>
#include <cstdint>
#include <string>

#include "PlainEncode.h"
#include "Require.h"
#include "base/ByteBuffer.h"
#include "formats/BlockFormat.h"
#include "formats/EncoderContext.h"

namespace pimbrook::fuzz {
namespace {

void CheckEncode(BlockFormat format, const std::vector<std::uint8_t>& input) {
  const std::string name(FormatName(format));
  // Kept from input to input, as a run keeps it from block to block.
  static EncoderContext context;
  const std::vector<std::uint8_t> block = EncodeBlock(format, input, context);
  Require(block == plain::Encode(plain::FormatNamed(name), input),
          name + " block differs from the plain one");
  ByteBuffer out;
  const DecodedBlock decoded = DecodeBlockSlice(format, block, 0, out);
  Require(std::equal(decoded.bytes.begin(), decoded.bytes.end(), input.begin(), input.end()),
          name + " block does not decode to its input");
}

}  // namespace
}  // namespace pimbrook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto format = static_cast<pimbrook::BlockFormat>(data[0] % pimbrook::kBlockFormats.size());
  pimbrook::fuzz::CheckEncode(format, {data + 1, data + size});
  return 0;
}
