// Decodes arbitrary bytes as a block at offset 0 and at an aligned offset picked by the input,
// and holds the result against the plain reference decode. The first byte picks the format.
#include <algorithm>
#include <cstdint>
#include <span>

#include "ReferenceDecode.h"
#include "Require.h"
#include "base/RunError.h"
#include "formats/BlockFormat.h"
#include "formats/yay0/DecodeYay0Block.h"

namespace pimbrook::fuzz {
namespace {

void CheckDecode(BlockFormat format, std::span<const std::uint8_t> rom, std::uint64_t offset) {
  const ReferenceResult want = ReferenceDecode(format, rom, offset);
  ByteBuffer out;
  try {
    const DecodedBlock got =
        DecodeBlockSlice(format, rom.subspan(static_cast<std::size_t>(offset)), offset, out);
    Require(!want.error, "decoded a block the reference refuses: " +
                             (want.error ? Describe(*want.error) : std::string()));
    Require(std::equal(got.bytes.begin(), got.bytes.end(), want.bytes.begin(), want.bytes.end()),
            "decoded bytes differ from the reference");
    Require(got.compressedSize == want.compressedSize, "compressed size differs");
  } catch (const RunError& error) {
    Require(want.error.has_value(), "refused a block the reference decodes: " + Describe(error));
    Require(SameFailure(error, *want.error),
            "error " + Describe(error) + ", reference " + Describe(*want.error));
  }
}

}  // namespace
}  // namespace pimbrook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pimbrook::BlockFormat;
  if (size == 0) return 0;
  const auto format = static_cast<BlockFormat>(data[0] % pimbrook::kBlockFormats.size());
  const std::span<const std::uint8_t> rom(data + 1, size - 1);
  pimbrook::fuzz::CheckDecode(format, rom, 0);
  if (rom.size() >= 2) {
    const std::uint64_t pick = std::uint64_t{rom[0]} << 8 | rom[1];
    pimbrook::fuzz::CheckDecode(format, rom, 4 * (pick % (rom.size() / 4 + 1)));
  }
  return 0;
}
