#include "rom/BlockReferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "PlainReferences.h"
#include "TestSupport.h"
#include "base/BigEndian.h"
#include "runs/ListBlocks.h"

namespace pimbrook::test {
namespace {

using References = std::vector<BlockReference>;

// Two blocks, at 0x100 (0x40 bytes) and 0x200 (0x30 bytes), in a 0x400-byte ROM of zeros.
const std::vector<BlockSpan> kBlocks{{0x100, 0x40}, {0x200, 0x30}};

Bytes RomWithPairs(std::initializer_list<std::pair<std::uint64_t, std::uint32_t>> words) {
  Bytes rom(0x400, 0);
  for (const auto& [at, value] : words) StoreBig32(&rom[at], value);
  return rom;
}

struct PairCase {
  const char* what;
  std::uint64_t at;
  std::uint32_t start, end;
  bool taken;
};

// What the start and end must be, and where the pair may lie.
TEST(BlockReferences, TakesOnlyPairsThatPointAtABlock) {
  const PairCase cases[] = {
      {"end exactly at the compressed bytes' end", 0x10, 0x100, 0x140, true},
      {"end rounded up within the slack", 0x10, 0x100, 0x180, true},
      {"end one past the slack", 0x10, 0x100, 0x181, false},
      {"end before the compressed bytes' end", 0x10, 0x100, 0x13C, false},
      {"the last block's end bounded by the slack only", 0x10, 0x200, 0x270, true},
      {"start not a block's", 0x10, 0x104, 0x140, false},
      {"pair after the blocks", 0x300, 0x200, 0x230, true},
      {"pair inside a slot", 0x110, 0x200, 0x230, false},
      {"pair's end word inside a slot", 0xFC, 0x200, 0x230, false},
      {"pair right after a slot", 0x140, 0x200, 0x230, true},
      {"pair at the ROM's last word", 0x3F8, 0x100, 0x140, true},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes rom = RomWithPairs({{c.at, c.start}, {c.at + 4, c.end}});
    const BlockReferences found = FindBlockReferences(rom, kBlocks);
    ASSERT_EQ(found.size(), 2u);
    const References& list = found[c.start == 0x100 ? 0 : 1];
    if (c.taken) {
      EXPECT_EQ(list, (References{{c.at, c.start, c.end}}));
    } else {
      EXPECT_TRUE(found[0].empty() && found[1].empty());
    }
  }
}

TEST(BlockReferences, EndMayNotPassTheNextBlock) {
  const std::vector<BlockSpan> close{{0x100, 0x40}, {0x150, 0x30}};
  EXPECT_TRUE(FindBlockReferences(RomWithPairs({{0x10, 0x100}, {0x14, 0x154}}), close)[0].empty());
  EXPECT_EQ(FindBlockReferences(RomWithPairs({{0x10, 0x100}, {0x14, 0x150}}), close)[0].size(), 1u);
}

// A load command holds the pair after its 4-byte opcode; two commands may load one block, one with
// its exact end and one rounded up.
TEST(BlockReferences, FindsEveryReferenceToABlock) {
  const Bytes rom = RomWithPairs({{0x20, 0x180C0004},
                                  {0x24, 0x100},
                                  {0x28, 0x140},
                                  {0x2C, 0x1A0C0000},
                                  {0x30, 0x100},
                                  {0x34, 0x150},
                                  {0x300, 0x200},
                                  {0x304, 0x230}});
  const BlockReferences found = FindBlockReferences(rom, kBlocks);
  EXPECT_EQ(found[0], (References{{0x24, 0x100, 0x140}, {0x30, 0x100, 0x150}}));
  EXPECT_EQ(found[1], (References{{0x300, 0x200, 0x230}}));
}

// A list of starts where each block ends where the next begins reads as two pairs sharing a word:
// rewriting either pair would change the other block's start.
TEST(BlockReferences, PairsSharingAWordAreNotTaken) {
  const std::vector<BlockSpan> abutting{{0x100, 0x40}, {0x140, 0x40}, {0x200, 0x10}};
  const Bytes rom =
      RomWithPairs({{0x10, 0x100}, {0x14, 0x140}, {0x18, 0x180}, {0x300, 0x200}, {0x304, 0x210}});
  const BlockReferences found = FindBlockReferences(rom, abutting);
  EXPECT_TRUE(found[0].empty());
  EXPECT_TRUE(found[1].empty());
  EXPECT_EQ(found[2], (References{{0x300, 0x200, 0x210}}));
}

// Fed in pieces of any whole number of words, the finder sees the pairs that straddle them.
TEST(BlockReferences, PiecesGiveWhatTheWholeGives) {
  const Bytes rom = RomWithPairs(
      {{0x0C, 0x100}, {0x10, 0x140}, {0x2C, 0x200}, {0x30, 0x230}, {0x3F8, 0x100}, {0x3FC, 0x140}});
  const BlockReferences whole = FindBlockReferences(rom, kBlocks);
  ASSERT_EQ(whole[0].size() + whole[1].size(), 3u);
  for (std::size_t piece : {4, 8, 12, 16, 1024}) {
    SCOPED_TRACE(piece);
    ReferenceFinder finder(kBlocks);
    for (std::size_t at = 0; at < rom.size(); at += piece) {
      finder.Feed(std::span(rom).subspan(at, std::min(piece, rom.size() - at)));
    }
    EXPECT_EQ(finder.Finish(), whole);
  }
}

// The file's pass reads it in its own byte order.
TEST(BlockReferences, FileIsReadInItsByteOrder) {
  Bytes rom = RomWithPairs({{0, 0x80371240}, {0x2C, 0x200}, {0x30, 0x230}});
  for (std::size_t i = 0; i < rom.size(); i += 2) std::swap(rom[i], rom[i + 1]);
  const InputFile file(rom, "rom.v64");
  EXPECT_EQ(FindBlockReferences(file, RomByteOrder::kByteSwapped, kBlocks)[1],
            (References{{0x2C, 0x200, 0x230}}));
}

// ROMs whose words are drawn mostly from the blocks' starts and the ends around theirs, with
// blocks that may nest or abut: every way of finding them gives what the plain search gives.
TEST(BlockReferences, EveryWayGivesWhatThePlainSearchGives) {
  std::mt19937 random(31);
  std::size_t references = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const std::size_t size = 4 * (64 + random() % 2048);
    std::vector<BlockSpan> blocks;
    std::vector<plain::PlainBlock> plainBlocks;
    for (std::uint64_t at = 4 * (random() % 64); at + 16 < size;) {
      const std::uint64_t extent = 16 + random() % 300;
      blocks.push_back({at, extent});
      plainBlocks.push_back({at, extent});
      // Mostly apart, now and then abutting or nested.
      at += random() % 8 == 0 ? 4 * (random() % 8) : (extent + 3) / 4 * 4 + 4 * (random() % 200);
    }
    Bytes rom(size);
    auto endNear = [&](const BlockSpan& block) {
      return static_cast<std::uint32_t>(block.offset + block.compressedSize + random() % 72 - 4);
    };
    for (std::size_t at = 0; at + 8 <= size; at += 4) {
      if (blocks.empty()) break;
      const BlockSpan& block = blocks[random() % blocks.size()];
      const std::uint32_t words[] = {static_cast<std::uint32_t>(block.offset), endNear(block),
                                     static_cast<std::uint32_t>(random() % 64),
                                     static_cast<std::uint32_t>(random())};
      const std::uint32_t pick = static_cast<std::uint32_t>(random() % 6);
      if (pick < 4) {
        StoreBig32(&rom[at], words[pick]);
        continue;
      }
      StoreBig32(&rom[at], static_cast<std::uint32_t>(block.offset));
      StoreBig32(&rom[at + 4], endNear(block));
      at += 4;
    }
    std::vector<BlockReference> expected;
    for (const plain::PlainReference& r : plain::PlainFindReferences(rom, plainBlocks)) {
      expected.push_back({r.at, r.start, r.end});
    }
    auto flat = [](const BlockReferences& found) {
      std::vector<BlockReference> all;
      for (const References& list : found) all.insert(all.end(), list.begin(), list.end());
      std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.at < b.at; });
      return all;
    };
    references += expected.size();
    EXPECT_EQ(flat(FindBlockReferences(rom, blocks)), expected);
    PairCollector pairs(size);
    for (std::size_t at = 0; at < size;) {
      const std::size_t piece = std::min<std::size_t>(size - at, 4 * (1 + random() % 200));
      pairs.Feed(std::span(rom).subspan(at, piece));
      at += piece;
    }
    ASSERT_FALSE(pairs.Overflowed());
    ReferenceFinder finder(blocks);
    finder.Offer(pairs.Pairs());
    EXPECT_EQ(flat(finder.Finish()), expected);
  }
  EXPECT_GT(references, 1000u) << "the ROMs drawn hold too few references to test";
}

// A ROM with more pairs than are kept is read once more: its references are still found.
TEST(BlockReferences, ListFindsThemWhenTooManyPairsWereKept) {
  Bytes rom = BigEndianRom(8 * (PairCollector::kMostPairs + 16));
  for (std::size_t at = 0x40; at + 8 <= rom.size(); at += 8) {
    StoreBig32(&rom[at], 0x100);
    StoreBig32(&rom[at + 4], 0x120);
  }
  Place(rom, 0x200, WorkedExampleBlock());
  StoreBig32(&rom[rom.size() - 8], 0x200);
  StoreBig32(&rom[rom.size() - 4], 0x218);
  PairCollector pairs(rom.size());
  pairs.Feed(rom);
  EXPECT_TRUE(pairs.Overflowed());
  EXPECT_TRUE(pairs.Pairs().empty());
  const BlockList list = ListBlocks(BlockSource(rom, "rom.z64"));
  ASSERT_EQ(list.blocks.size(), 1u);
  EXPECT_EQ(list.blocks[0].references, std::vector<std::uint64_t>{rom.size() - 8});
}

TEST(BlockReferences, SlotReachesTheNearestEndWhenAllLiePast) {
  const BlockSpan block{0x100, 0x3C};
  EXPECT_EQ(ReferencedSlotEnd(block, {}), 0x13Cu);
  EXPECT_EQ(ReferencedSlotEnd(block, References{{0x10, 0x100, 0x150}, {0x20, 0x100, 0x140}}),
            0x140u);
  EXPECT_EQ(ReferencedSlotEnd(block, References{{0x10, 0x100, 0x150}, {0x20, 0x100, 0x13C}}),
            0x13Cu);
}

}  // namespace
}  // namespace pimbrook::test
