#include "runs/ListBlocks.h"

#include "base/RunError.h"
#include "formats/DecodeYay0Block.h"
#include "rom/RomImage.h"
#include "rom/ScanForBlocks.h"
#include "runs/SilentSink.h"

namespace pimbrook {
namespace {

// The scan is the run's own, so a ROM the run refuses is refused here with the same message.
BlockTable ScanOverRom(std::span<const std::uint8_t> image, const std::filesystem::path& romPath) {
  SilentSink sink;
  try {
    return ScanForBlocks(image, sink);
  } catch (const RunError& error) {
    throw RunError(error.what(), romPath);
  }
}

BlockEntry InspectBlock(std::span<const std::uint8_t> image, std::uint64_t offset,
                        ByteBuffer& out) {
  try {
    DecodedBlock block = DecodeYay0Block(image, offset, out);
    return {offset, true, block.bytes.size(), block.compressedSize, "ok"};
  } catch (const RunError& error) {
    return {offset, false, 0, 0, error.what()};
  }
}

}  // namespace

BlockList ListBlocks(const std::filesystem::path& romPath) {
  RomImage rom = LoadRomImage(romPath);
  BlockList list{rom.order, {}};
  const std::span<const std::uint8_t> image = rom.View();
  ByteBuffer out;
  for (std::uint64_t offset : ScanOverRom(image, romPath)) {
    list.blocks.push_back(InspectBlock(image, offset, out));
  }
  return list;
}

}  // namespace pimbrook
