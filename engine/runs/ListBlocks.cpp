#include "runs/ListBlocks.h"

#include "base/OutOfMemory.h"
#include "rom/BlockSource.h"

namespace pimbrook {
namespace {

BlockReport InspectBlock(const BlockSource& rom, const FoundBlock& block, ByteBuffer& slice,
                         ByteBuffer& out) {
  BlockReport entry{block.offset, block.format};
  try {
    const BlockExtent extent = rom.DecodeInto(block, slice, out, nullptr);
    entry.decompressedSize = extent.decompressedSize;
    entry.compressedSize = extent.compressedSize;
  } catch (const RunError& error) {
    if (error.Code() != Fault::kCorruptBlock && error.Code() != Fault::kOutOfMemory) throw;
    entry.status = BlockReport::Status::kFailed;
    entry.error = error;
  }
  return entry;
}

}  // namespace

BlockList ListBlocks(const std::filesystem::path& romPath, FormatSet formats) {
  return GuardMemory(romPath, [&] { return ListBlocks(BlockSource(romPath), formats); });
}

BlockList ListBlocks(const BlockSource& rom, FormatSet formats) {
  return GuardMemory(rom.File().Path(), [&] {
    BlockList list{rom.Size(), rom.Order(), {}};
    ByteBuffer slice, out;
    for (const FoundBlock& block : rom.Scan(formats)) {
      list.blocks.push_back(InspectBlock(rom, block, slice, out));
    }
    return list;
  });
}

}  // namespace pimbrook
