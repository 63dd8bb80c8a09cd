/*
 * Finds pairs of successive big-endian words in the ROM that give a block's start and its end,
 * scanning at 4-byte steps, leaving out pairs that overlap a block, and then dropping pairs that
 * overlap each other.
 */
#include "PlainReferences.h"

namespace pimbrook::plain {
namespace {

std::uint32_t Word(std::span<const std::uint8_t> rom, std::uint64_t at) {
  return std::uint32_t{rom[at]} << 24 | std::uint32_t{rom[at + 1]} << 16 |
         std::uint32_t{rom[at + 2]} << 8 | rom[at + 3];
}

bool TouchesABlock(const std::vector<PlainBlock>& blocks, std::uint64_t at) {
  for (const PlainBlock& block : blocks) {
    if (block.offset < at + 8 && at < block.offset + block.size) return true;
  }
  return false;
}

bool PointsAt(const std::vector<PlainBlock>& blocks, std::uint32_t start, std::uint32_t end) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].offset != start) continue;
    const std::uint64_t blockEnd = blocks[i].offset + blocks[i].size;
    // The end may lie up to 64 bytes past the block's own: for a block at 0x100 of 0x30 bytes,
    // 0x130 to 0x170 pass.
    if (end < blockEnd || end > blockEnd + 64) return false;
    // Needs the blocks in ascending order, so that the next entry bounds the end.
    return i + 1 == blocks.size() || end <= blocks[i + 1].offset;
  }
  return false;
}

}  // namespace

std::vector<PlainReference> PlainFindReferences(std::span<const std::uint8_t> rom,
                                                const std::vector<PlainBlock>& blocks) {
  std::vector<PlainReference> all;
  for (std::uint64_t at = 0; at + 8 <= rom.size(); at += 4) {
    const std::uint32_t start = Word(rom, at), end = Word(rom, at + 4);
    if (PointsAt(blocks, start, end) && !TouchesABlock(blocks, at)) all.push_back({at, start, end});
  }
  std::vector<PlainReference> alone;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Hits at 100 and 104 share a word, so both go.
    const bool before = i > 0 && all[i - 1].at + 8 > all[i].at;
    const bool after = i + 1 < all.size() && all[i].at + 8 > all[i + 1].at;
    if (!before && !after) alone.push_back(all[i]);
  }
  return alone;
}

}  // namespace pimbrook::plain
