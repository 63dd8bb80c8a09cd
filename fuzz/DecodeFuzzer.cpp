// Decodes arbitrary bytes as a block at offset 0 and at an aligned offset picked by the input,
// and holds the result against the plain reference decode.
#include <algorithm>
#include <cstdint>
#include <span>

#include "ReferenceDecode.h"
#include "Require.h"
#include "base/RunError.h"
#include "formats/DecodeYay0Block.h"

namespace pimbrook::fuzz {
namespace {

void CheckDecode(std::span<const std::uint8_t> rom, std::uint64_t offset) {
  const ReferenceResult want = ReferenceDecode(rom, offset);
  ByteBuffer out;
  try {
    const DecodedBlock got = DecodeYay0Block(rom, offset, out);
    Require(want.error.empty(), "decoded a block the reference refuses: " + want.error);
    Require(std::equal(got.bytes.begin(), got.bytes.end(), want.bytes.begin(), want.bytes.end()),
            "decoded bytes differ from the reference");
    Require(got.compressedSize == want.compressedSize, "compressed size differs");
  } catch (const RunError& error) {
    Require(!want.error.empty(),
            std::string("refused a block the reference decodes: ") + error.what());
    Require(SameFailure(error.what(), want.error),
            std::string("message \"") + error.what() + "\", reference \"" + want.error + "\"");
  }
}

}  // namespace
}  // namespace pimbrook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> rom(data, size);
  pimbrook::fuzz::CheckDecode(rom, 0);
  if (size >= 2) {
    const std::uint64_t pick = std::uint64_t{data[0]} << 8 | data[1];
    pimbrook::fuzz::CheckDecode(rom, 4 * (pick % (size / 4 + 1)));
  }
  return 0;
}
