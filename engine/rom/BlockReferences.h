#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/InputFile.h"
#include "rom/ByteOrder.h"

namespace pimbrook {

// A place where the ROM points at a block the way a game hands the cartridge's DMA a ROM range:
// two consecutive big-endian words, the block's offset and an end from the end of its compressed
// bytes to kReferenceSlack bytes past it (games round it up to their alignment), never past the
// next block's start. `at` is the first word's offset: a multiple of 4, the 8 bytes outside every
// block's slot.
struct BlockReference {
  std::uint64_t at = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool operator==(const BlockReference&) const = default;
};

inline constexpr std::uint32_t kReferenceSlack = 64;

// A block as the finder sees it: where it starts and the bytes its decode consumes.
struct BlockSpan {
  std::uint64_t offset = 0;
  std::uint64_t compressedSize = 0;
};

// Each block's references, in the order the blocks were given, each list in ROM order.
using BlockReferences = std::vector<std::vector<BlockReference>>;

// Finds the references to the given blocks in one pass over the ROM's words, fed piece by piece so
// that the ROM need not be held whole. The blocks come in ascending order of offset, those whose
// extent is unknown left out. Two pairs that share a word (a table of starts where each block ends
// where the next begins, say) are ambiguous: neither is taken, as rewriting one would break the
// other.
class ReferenceFinder {
 public:
  explicit ReferenceFinder(std::span<const BlockSpan> blocks);

  // The next piece of the ROM in big-endian order, starting where the last one ended; every piece
  // but the last holds a whole number of words.
  void Feed(std::span<const std::uint8_t> piece);
  BlockReferences Finish();

 private:
  void Consider(std::uint64_t at, std::uint32_t start, std::uint32_t end);
  bool InsideASlot(std::uint64_t at) const;

  struct Slot {
    std::uint64_t begin, end;
  };
  std::vector<BlockSpan> blocks_;
  std::vector<Slot> slots_;            // the blocks' slots merged, ascending
  std::vector<std::uint64_t> filter_;  // a bit per hash of a block's start
  std::vector<std::uint64_t> starts_;  // the blocks' offsets below 4 GiB, ascending
  std::vector<BlockReference> found_;
  std::uint64_t fed_ = 0;
  std::uint32_t lastWord_ = 0;
  bool haveLastWord_ = false;
};

// The references in a ROM held whole in big-endian order.
BlockReferences FindBlockReferences(std::span<const std::uint8_t> rom,
                                    std::span<const BlockSpan> blocks);
// The same over the file, read piece by piece and put into big-endian order as it is read.
BlockReferences FindBlockReferences(const InputFile& rom, RomByteOrder order,
                                    std::span<const BlockSpan> blocks);

// Where a block's slot ends once its references are known: when every reference's end lies past
// the compressed bytes the game reads up to it, so the slot reaches the nearest such end;
// otherwise, or with no reference, it ends with the compressed bytes.
std::uint64_t ReferencedSlotEnd(const BlockSpan& block, std::span<const BlockReference> references);

}  // namespace pimbrook
