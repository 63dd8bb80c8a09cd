/*
 * Lists a ROM's blocks by decoding each one the scan finds and noting its sizes or its error. One
 * scan fills both the block table and the pair collector. The decoded sizes then give the spans
 * that the pairs are matched against, so references are looked for only after the last decode.
 */
#include "runs/ListBlocks.h"

#include "base/OutOfMemory.h"
#include "rom/BlockReferences.h"
#include "rom/BlockSource.h"

namespace pimbrook {
namespace {

BlockReport InspectBlock(const BlockSource& rom, const FoundBlock& block, ByteBuffer& slice,
                         ByteBuffer& out) {
  BlockReport entry{block.offset, block.format};
  // Set for a block that fails too, which keeps an empty list; FindReferences pushes through this
  // optional without checking it.
  entry.references.emplace();
  try {
    const BlockExtent extent = rom.DecodeInto(block, slice, out, nullptr);
    entry.decompressedSize = extent.decompressedSize;
    entry.compressedSize = extent.compressedSize;
  } catch (const RunError& error) {
    // A corrupt block, or one too large for memory, becomes a failed entry; any other fault ends
    // the listing.
    if (error.Code() != Fault::kCorruptBlock && error.Code() != Fault::kOutOfMemory) throw;
    entry.status = BlockReport::Status::kFailed;
    entry.error = error;
  }
  return entry;
}

// The pairs kept while the scan read the ROM give the references without reading it again; a ROM
// with too many such pairs is read once more.
void FindReferences(const BlockSource& rom, const PairCollector& pairs,
                    std::vector<BlockReport>& blocks) {
  std::vector<BlockSpan> spans;
  std::vector<BlockReport*> known;
  for (BlockReport& block : blocks) {
    // With three blocks whose second failed, `spans` and `known` hold the first and third, so
    // `found[1]` belongs to the third.
    if (!block.compressedSize) continue;
    spans.push_back({block.offset, *block.compressedSize});
    // Points into `blocks`, which must not grow until the references are stored.
    known.push_back(&block);
  }
  if (spans.empty()) return;
  BlockReferences found;
  if (pairs.Overflowed()) {
    found = FindBlockReferences(rom.File(), rom.Order(), spans);
  } else {
    ReferenceFinder finder(spans);
    finder.Offer(pairs.Pairs());
    found = finder.Finish();
  }
  for (std::size_t i = 0; i < known.size(); ++i) {
    for (const BlockReference& reference : found[i]) known[i]->references->push_back(reference.at);
  }
}

}  // namespace

BlockList ListBlocks(const std::filesystem::path& romPath, FormatSet formats) {
  return GuardMemory(romPath, [&] { return ListBlocks(BlockSource(romPath), formats); });
}

BlockList ListBlocks(const BlockSource& rom, FormatSet formats) {
  return GuardMemory(rom.File().Path(), [&] {
    BlockList list{rom.Size(), rom.Order(), {}, std::nullopt};
    ByteBuffer slice, out;
    PairCollector pairs(rom.Size());
    const BlockTable found =
        rom.Scan(formats, {}, [&](std::span<const std::uint8_t> piece) { pairs.Feed(piece); });
    for (const FoundBlock& block : found) {
      list.blocks.push_back(InspectBlock(rom, block, slice, out));
    }
    FindReferences(rom, pairs, list.blocks);
    list.fileTable = FindFileTable(rom.File(), rom.Order());
    return list;
  });
}

}  // namespace pimbrook
