#pragma once

#include <cstdint>
#include <functional>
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

// What a pair of words must be to be looked at further: a start that is a multiple of 4 in
// [low, low + span], and an end after it by [sizeLow, sizeLow + sizeSpan] bytes. By default none
// passes (1 is no multiple of 4).
struct PairTest {
  std::uint32_t low = 1, span = 0, sizeLow = 0, sizeSpan = 0;
  bool Passes(std::uint32_t start, std::uint32_t end) const {
    return (start & 3) == 0 && start - low <= span && end - start - sizeLow <= sizeSpan;
  }
};

// The ROM's consecutive pairs of words, fed piece by piece: every piece but the last holds a
// whole number of words, and a pair may straddle two pieces. Groups of pairs that all fail the
// test are passed over at once, so that only a few pairs are looked at one by one.
class PairStream {
 public:
  void Feed(
      std::span<const std::uint8_t> piece, const PairTest& test,
      const std::function<void(std::uint64_t at, std::uint32_t start, std::uint32_t end)>& onPair);

 private:
  std::uint64_t fed_ = 0;
  std::uint32_t lastWord_ = 0;
  bool haveLastWord_ = false;
};

// Pairs that may be references, kept while the scan reads the ROM, before any block is known: a
// start inside the ROM and an end a block's length after it. Over a 64 MiB ROM, random words give
// one such pair in 16,000 or so; a ROM that gives more than kMostPairs overflows and its references
// are found by a pass of their own after all.
class PairCollector {
 public:
  static constexpr std::size_t kMostPairs = std::size_t{1} << 18;  // 4 MiB of pairs

  explicit PairCollector(std::uint64_t romSize);
  void Feed(std::span<const std::uint8_t> piece);
  bool Overflowed() const { return overflowed_; }
  std::span<const BlockReference> Pairs() const { return pairs_; }

 private:
  PairTest test_;
  PairStream stream_;
  std::vector<BlockReference> pairs_;
  bool overflowed_ = false;
};

// Finds the references to the given blocks in one pass over the ROM's words, fed piece by piece so
// that the ROM need not be held whole, or offered the pairs a PairCollector kept. The blocks come
// in ascending order of offset, those whose extent is unknown left out. Two pairs that share a
// word (a table of starts where each block ends where the next begins, say) are ambiguous:
// neither is taken, as rewriting one would break the other.
class ReferenceFinder {
 public:
  explicit ReferenceFinder(std::span<const BlockSpan> blocks);

  // The next piece of the ROM in big-endian order, as PairStream takes it.
  void Feed(std::span<const std::uint8_t> piece);
  // In place of feeding the ROM: the pairs a PairCollector kept over all of it.
  void Offer(std::span<const BlockReference> pairs);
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
  PairTest test_;
  PairStream stream_;
  std::vector<BlockReference> found_;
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
