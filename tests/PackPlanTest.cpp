/*
 * Tests the planning of a repack on made-up offsets and sizes, with no ROM image and no real
 * encoder. The steps follow the order a run needs: AssignFiles pairs listed files with blocks,
 * LayOut gives each block its slot, RefuseBeforeEncoding drops changes that cannot work,
 * NeedsSmallest says whether a second encoding is worth making, and PlaceBlocks keeps, moves or
 * refuses each changed block. They share an Assignment, whose PackedBlock records gather status,
 * destination and error along the way. The Plan helper runs the steps up to encoding, so that a
 * test only has to supply encoded sizes.
 */
#include "runs/PackPlan.h"

#include <gtest/gtest.h>

namespace pimbrook {
namespace {

using Status = PackedBlock::Status;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::vector<PlanBlock> Blocks(
    std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> spans) {
  // The second number of a span is the stream's length, not its end: {0x2000, 0x100} is a stream
  // at 0x2000..0x2100. One format serves for all, since the expectations built on these blocks
  // concern positions and sizes.
  std::vector<PlanBlock> blocks;
  for (const auto& [offset, extent] : spans) {
    blocks.push_back({FoundBlock{offset, BlockFormat::kYaz0}, extent});
  }
  return blocks;
}

TEST(PackPlan, FilesAreGivenTheBlocksTheyNameOrRefusedWithTheReason) {
  BlockTable table = {{0x1000, BlockFormat::kYay0}, {0x2000, BlockFormat::kMio0}};
  std::vector<ListedEntry> listing = {
      {"d/00001000"},         // names the Yay0 block
      {"d/00002000"},         // a MIO0 block, left out below
      {"d/00003000"},         // no block there
      {"d/README"},           // not a block's name: ignored
      {"d/0000100"},          // 7 digits: ignored
      {"d/00004000", false},  // a folder, a FIFO ...
      {"d/00005000", false, RunError(Fault::kSymlinkLoop)},
  };
  // The table has no block at 0x4000 or 0x5000 either, yet those entries must be refused for what
  // they are, so an entry's kind takes precedence over the lookup of its offset. An error the
  // listing already carries, as for 0x5000, is kept in place of kNotRegularFile.
  const Assignment got = AssignFiles(table, listing, FormatSet{BlockFormat::kYay0});
  ASSERT_EQ(got.named.size(), 1u);
  EXPECT_EQ(got.named[0].block, 0u);
  EXPECT_EQ(got.named[0].packed.file, "d/00001000");
  std::vector<std::pair<std::uint64_t, Fault>> refused;
  for (const PackedBlock& block : got.refused) {
    ASSERT_TRUE(block.error);
    EXPECT_EQ(block.error->Block(), block.offset);
    EXPECT_EQ(block.error->Path(), block.file);
    refused.emplace_back(block.offset, block.error->Code());
  }
  // Sorting by offset keeps the order in which refusals are reported out of the check.
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused,
            (std::vector<std::pair<std::uint64_t, Fault>>{{0x2000, Fault::kFormatLeftOut},
                                                          {0x3000, Fault::kNoBlockAtOffset},
                                                          {0x4000, Fault::kNotRegularFile},
                                                          {0x5000, Fault::kSymlinkLoop}}));
}

TEST(PackPlan, TwoFilesNamingOneBlockAreBothRefused) {
  const BlockTable table = {{0xABC0, BlockFormat::kYay0}};
  // The names differ only in the case of their hex digits, so both read as 0xABC0. Neither file
  // may win, as the choice would then hang on the listing's order.
  const std::vector<ListedEntry> listing = {{"d/0000abc0"}, {"d/0000ABC0"}};
  const Assignment got = AssignFiles(table, listing, FormatSet::All());
  EXPECT_TRUE(got.named.empty());
  ASSERT_EQ(got.refused.size(), 2u);
  for (const PackedBlock& block : got.refused) {
    EXPECT_EQ(block.error->Code(), Fault::kSameBlockNamedTwice);
    // Each refusal names both files, so that either one alone shows the clash.
    EXPECT_EQ(block.error->Files().size(), 2u);
  }
}

struct SlotCase {
  const char* what;
  // Each is the place of two adjacent 4-byte words, then their values: the block's start and its
  // end.
  std::vector<BlockReference> references;
  std::optional<FileTable> table;
  std::uint64_t end;  // of the slot of the block at 0x2000, whose stream ends at 0x2100
  std::size_t taken;  // references to it
};

// Three blocks: 0x1000..0x1100, 0x2000..0x2100, 0x3000..0x3100, in a 1 MiB ROM.
TEST(PackPlan, ASlotReachesTheNearestReferenceEndWhereEveryOneEndsPastTheStream) {
  const auto blocks = Blocks({{0x1000, 0x100}, {0x2000, 0x100}, {0x3000, 0x100}});
  // An entry is four words: virtual start and end, then ROM start and end, where a ROM end of 0
  // marks a raw file. Entry 3 lies at 0x1400 + 3 * 16 = 0x1430, so its ROM words are at 0x1438,
  // the place the last case gives as a reference.
  FileTable table{0x1400,
                  {{0, 0x1060, 0, 0},
                   {0x1060, 0x1400, 0x1060, 0},
                   {0x1400, 0x1480, 0x1400, 0},
                   {0x1480, 0x1800, 0x2000, 0x2200}}};
  // A reference counts when its end lies from 0 to 0x40 past the stream's: 0x2140 is taken, 0x2144
  // and 0x20FC are not. The nearest end taken bounds the slot, because bytes beyond it may belong
  // to something else. The words at 0x0FFC run to 0x1004 and so into the first block, which rules
  // them out. Words at 0x2108 that point to another block cut the slot short there. A table entry
  // may end further out, here 0x100 past the stream.
  const SlotCase cases[] = {
      {"no reference", {}, std::nullopt, 0x2100, 0},
      {"one exact", {{0x8000, 0x2000, 0x2100}}, std::nullopt, 0x2100, 1},
      {"one rounded", {{0x8000, 0x2000, 0x2110}}, std::nullopt, 0x2110, 1},
      {"rounded twice",
       {{0x8000, 0x2000, 0x2140}, {0x9000, 0x2000, 0x2110}},
       std::nullopt,
       0x2110,
       2},
      {"one exact, one rounded",
       {{0x8000, 0x2000, 0x2100}, {0x9000, 0x2000, 0x2140}},
       std::nullopt,
       0x2100,
       2},
      {"end before the stream's", {{0x8000, 0x2000, 0x20FC}}, std::nullopt, 0x2100, 0},
      {"end too far past", {{0x8000, 0x2000, 0x2144}}, std::nullopt, 0x2100, 0},
      {"inside another block's slot", {{0x3010, 0x2000, 0x2100}}, std::nullopt, 0x2100, 0},
      {"straddling a slot's start", {{0x0FFC, 0x2000, 0x2100}}, std::nullopt, 0x2100, 0},
      {"not 4-aligned", {{0x8002, 0x2000, 0x2100}}, std::nullopt, 0x2100, 0},
      {"rounded over another reference's words",
       {{0x8000, 0x2000, 0x2110}, {0x2108, 0x3000, 0x3100}},
       std::nullopt,
       0x2108,
       1},
      {"the same place twice",
       {{0x8000, 0x2000, 0x2110}, {0x8000, 0x2000, 0x2110}},
       std::nullopt,
       0x2110,
       1},
      {"a file table's entry", {}, table, 0x2200, 1},
      {"a file table's entry, also found as a reference",
       {{0x1438, 0x2000, 0x2200}},
       table,
       0x2200,
       1},
  };
  for (const SlotCase& c : cases) {
    const PlanLayout layout = LayOut(blocks, c.references, c.table, kMiB);
    EXPECT_EQ(layout.slots[1].start, 0x2000u) << c.what;
    EXPECT_EQ(layout.slots[1].end, c.end) << c.what;
    EXPECT_EQ(layout.slots[1].streamEnd, 0x2100u) << c.what;
    EXPECT_EQ(layout.slots[1].references.size(), c.taken) << c.what;
    // Nothing refers to the first block, so its slot must stay at its own stream whatever is found
    // for its neighbour.
    EXPECT_EQ(layout.slots[0].end, 0x1100u) << c.what;
  }
}

// A table is taken only when sound; a bad one is no table at all, never a wrong slot.
TEST(PackPlan, AFileTableIsTakenOnlyWhenItsFilesAreInOrderApartAndInTheRom) {
  const auto blocks = Blocks({{0x2000, 0x100}, {0x3000, 0x100}});
  const FileTableEntry boot{0, 0x1060, 0, 0};
  const FileTableEntry code{0x1060, 0x1400, 0x1060, 0};
  // This entry describes the table itself, starting at the 0x1400 that is passed to LayOut as the
  // table's offset.
  const FileTableEntry self{0x1400, 0x1480, 0x1400, 0};
  struct Case {
    const char* what;
    std::vector<FileTableEntry> entries;
    bool taken;
  };
  // The ROM is 0x100000 bytes long, so an end of 0x100010 is outside it. A raw file's end has to
  // be worked out from its virtual size: 0xFFF00 + (0x1800 - 0x1480) = 0x100280, also outside. A
  // file of no bytes has 0xFFFFFFFF for both ROM words, which must not be mistaken for a position
  // past the end.
  const Case cases[] = {
      {"sound",
       {boot, code, self, {0x1480, 0x1800, 0x2000, 0x2100}, {0x1800, 0x1900, 0x3000, 0x3100}},
       true},
      {"with a file of no bytes",
       {boot,
        code,
        self,
        {0x1480, 0x1800, 0x2000, 0x2100},
        {0x1800, 0x1900, 0xFFFFFFFF, 0xFFFFFFFF}},
       true},
      {"overlapping in the ROM",
       {boot, code, self, {0x1480, 0x1800, 0x2000, 0x3010}, {0x1800, 0x1900, 0x3000, 0x3100}},
       false},
      {"past the ROM", {boot, code, self, {0x1480, 0x1800, 0x2000, 0x100010}}, false},
      {"out of order in the virtual ROM",
       {boot, code, self, {0x1800, 0x1B80, 0x2000, 0x2100}, {0x1480, 0x1800, 0x3000, 0x3100}},
       false},
      {"a raw file past the ROM", {boot, code, self, {0x1480, 0x1800, 0xFFF00, 0}}, false},
  };
  for (const Case& c : cases) {
    const PlanLayout layout = LayOut(blocks, {}, FileTable{0x1400, c.entries}, kMiB);
    EXPECT_EQ(layout.table.has_value(), c.taken) << c.what;
    EXPECT_EQ(layout.slots[0].tableEntry.has_value(), c.taken) << c.what;
    // The fixed size is the virtual extent of the block's entry, 0x1800 - 0x1480 = 0x380. With the
    // table rejected, nothing fixes the size.
    EXPECT_EQ(layout.slots[0].fixedSize,
              c.taken ? std::optional<std::uint64_t>(0x380) : std::nullopt)
        << c.what;
  }
}

// A changed block of the given new size in a plan of the given blocks, references and table.
struct Plan {
  // Must stay declared before layout: members are initialised in declaration order, and layout is
  // computed from the blocks already moved in here.
  std::vector<PlanBlock> blocks;
  PlanLayout layout;
  Assignment assignment;

  Plan(std::vector<PlanBlock> given, std::vector<BlockReference> references,
       std::optional<FileTable> table, std::uint64_t romSize,
       std::initializer_list<std::uint64_t> changed)
      : blocks(std::move(given)), layout(LayOut(blocks, references, table, romSize)) {
    // Every block gets a named file, but only those whose offsets are in `changed` are marked as
    // replaced; the others keep their default status.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      PackedBlock packed{blocks[i].found.offset, blocks[i].found.format, "f"};
      if (std::find(changed.begin(), changed.end(), packed.offset) != changed.end()) {
        packed.status = Status::kReplaced;
        // Equals the virtual size, 0x380, that the tables used with changed blocks give their
        // files, so that the size check passes and the tests reach placement.
        packed.newSize = 0x380;
      }
      assignment.named.push_back({i, packed});
    }
    RefuseBeforeEncoding(blocks, layout, assignment);
  }

  // Returns the record inside assignment, so it shows what later steps wrote there, refusals
  // included. The reference holds only while assignment.named is not resized.
  const PackedBlock& At(std::uint64_t offset) const {
    for (const Assignment::Named& named : assignment.named) {
      if (named.packed.offset == offset) return named.packed;
    }
    throw std::out_of_range("no such block");
  }
};

struct PlaceCase {
  const char* what;
  // Each pair is the matching encoder's size, then the smallest encoder's, or nullopt where that
  // one was not run.
  std::vector<EncodedSizes> sizes;  // of the blocks at 0x2000 and 0x3000
  PackOptions options;
  Status status;  // of 0x2000
  std::optional<PackEncoder> encoder;
  std::optional<std::uint64_t> to;
  std::optional<Fault> fault;
};

// Blocks at 0x2000 (slot 0x110, two references, one exact) and 0x3000 (no reference); no table.
TEST(PackPlan, EachChangedBlockFitsWithTheMatchingEncoderTheSmallestOrMoves) {
  PackOptions inPlace;
  inPlace.inPlace = true;
  const PlaceCase cases[] = {
      {"fits",
       {{0x100, std::nullopt}},
       {},
       Status::kReplaced,
       PackEncoder::kMatching,
       std::nullopt,
       std::nullopt},
      {"fits with the smallest only",
       {{0x200, 0x108}},
       {},
       Status::kReplaced,
       PackEncoder::kSmallest,
       std::nullopt,
       std::nullopt},
      {"moves", {{0x300, 0x2F0}}, {}, Status::kMoved, PackEncoder::kSmallest, kMiB, std::nullopt},
      {"moves with the matching stream where only it was made",
       {{0x300, std::nullopt}},
       {},
       Status::kMoved,
       PackEncoder::kMatching,
       kMiB,
       std::nullopt},
      {"in place: refused",
       {{0x300, 0x2F0}},
       inPlace,
       Status::kTooLarge,
       std::nullopt,
       std::nullopt,
       Fault::kBlockTooLarge},
  };
  for (const PlaceCase& c : cases) {
    // The stream ends at 0x20F0 and the references at 0x2110 and 0x2120, so the nearer one makes
    // the slot 0x110. A smallest stream of 0x108 fits in it, while one of 0x2F0 has to move.
    Plan plan(Blocks({{0x2000, 0xF0}, {0x3000, 0x100}}),
              {{0x8000, 0x2000, 0x2110}, {0x8008, 0x2000, 0x2120}}, std::nullopt, kMiB, {0x2000});
    std::vector<EncodedSizes> sizes = c.sizes;
    // PlaceBlocks takes sizes by block index, so the unchanged block at 0x3000 needs an entry too,
    // though it is left empty.
    sizes.resize(2);
    const Placement placement = PlaceBlocks(plan.layout, sizes, c.options, plan.assignment);
    const PackedBlock& block = plan.At(0x2000);
    EXPECT_EQ(block.slotSize, 0x110u) << c.what;
    EXPECT_EQ(block.status, c.status) << c.what;
    EXPECT_EQ(block.encoder, c.encoder) << c.what;
    EXPECT_EQ(block.to, c.to) << c.what;
    EXPECT_EQ(block.error ? std::optional(block.error->Code()) : std::nullopt, c.fault) << c.what;
    // The ROM is full, so a moved block starts at its old end, 1 MiB, and the ROM grows to 2 MiB.
    // Without a move the size must not change.
    EXPECT_EQ(placement.romSize, c.to ? 2 * kMiB : kMiB) << c.what;
    if (c.to) {
      const std::uint64_t size = block.packedSize;
      EXPECT_EQ(placement.moves.size(), 1u);
      EXPECT_EQ(block.from, 0x2000u);
      EXPECT_EQ(block.references, (std::vector<std::uint64_t>{0x8000, 0x8008})) << c.what;
      // Both references are rewritten to the same new place. Both ended past the old stream, so
      // their new ends are rounded up to 16: a stream of 0x2F0 gives 1 MiB + 0x2F0, which is
      // aligned already.
      EXPECT_EQ(
          placement.rewritten,
          (std::vector<BlockReference>{{0x8000, static_cast<std::uint32_t>(kMiB),
                                        static_cast<std::uint32_t>(kMiB + ((size + 15) & ~15u))},
                                       {0x8008, static_cast<std::uint32_t>(kMiB),
                                        static_cast<std::uint32_t>(kMiB + ((size + 15) & ~15u))}}))
          << c.what;
    }
  }
}

// The smallest stream is sought where the matching one does not fit: always for a block that
// cannot move, which is refused with both sizes, and for one that can only where it may fit.
TEST(PackPlan, TheSmallestEncoderIsAskedForWhereItMayFitOrTheBlockCannotMove) {
  const std::vector<BlockReference> references = {{0x8000, 0x2000, 0x2800}};
  const PlanLayout layout =
      LayOut(Blocks({{0x2000, 0x800}, {0x4000, 0x800}}), references, std::nullopt, kMiB);
  PackOptions inPlace, matching;
  inPlace.inPlace = true;
  matching.matching = true;
  struct Case {
    const char* what;
    std::size_t block;  // 0: referenced, 1: not
    std::uint64_t size;
    PackOptions options;
    bool needs;
  };
  // The slot is 0x800 (2048) bytes. A stream of 0x924 (2340) less an eighth, 292, just fits; 0x925
  // leaves 2049 and does not, so a block that can move is spared the second encoding. Block 1 has
  // no reference and cannot move, so even four times its slot asks for it, unless the options
  // allow only the matching encoder.
  const Case cases[] = {
      {"fits", 0, 0x800, {}, false},
      {"over by an eighth", 0, 0x924, {}, true},
      {"over by more", 0, 0x925, {}, false},
      {"over by more, in place", 0, 0x925, inPlace, true},
      {"over by more, no reference", 1, 0x2000, {}, true},
      {"only the matching encoder", 1, 0x801, matching, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NeedsSmallest(layout, c.block, {c.size, std::nullopt}, c.options), c.needs) << c.what;
  }
}

TEST(PackPlan, AReferenceThatEndedExactlyEndsExactlyAtTheMovedStream) {
  // The first reference ends at the stream's own end, 0x20F0, the second 0x10 past it. After the
  // move to 0x100010 with 0x121 bytes, the first ends at 0x100131 and the second at 0x100010 +
  // 0x130 = 0x100140.
  Plan plan(Blocks({{0x2000, 0xF0}}), {{0x8000, 0x2000, 0x20F0}, {0x8008, 0x2000, 0x2100}},
            std::nullopt, 0x100004, {0x2000});
  const std::vector<EncodedSizes> sizes = {{0x123, 0x121}};
  const Placement placement = PlaceBlocks(plan.layout, sizes, {}, plan.assignment);
  // Past a ROM of 1 MiB + 4 bytes, 16-aligned; the ROM grows to 2 MiB.
  EXPECT_EQ(placement.rewritten, (std::vector<BlockReference>{{0x8000, 0x100010, 0x100131},
                                                              {0x8008, 0x100010, 0x100140}}));
  EXPECT_EQ(placement.romSize, 2 * kMiB);
}

TEST(PackPlan, ABlockWithNoReferenceOrNoRoomIsRefusedWithBothSizes) {
  // Only 0x100 bytes remain below the largest ROM size, too few for the first block's 0x1F8. The
  // second has no reference to rewrite, so it could not move even with room.
  Plan plan(Blocks({{0x2000, 0xF0}, {0x3000, 0x100}}), {{0x8000, 0x2000, 0x20F0}}, std::nullopt,
            kLargestRom - 0x100, {0x2000, 0x3000});
  const std::vector<EncodedSizes> sizes = {{0x200, 0x1F8}, {0x200, 0x1F0}};
  const Placement placement = PlaceBlocks(plan.layout, sizes, {}, plan.assignment);
  EXPECT_TRUE(placement.moves.empty());
  EXPECT_EQ(placement.romSize, kLargestRom - 0x100);
  const RunError& noRoom = *plan.At(0x2000).error;
  EXPECT_EQ(noRoom.Code(), Fault::kNoRoomToMove);
  EXPECT_EQ(noRoom.Limit(), static_cast<std::int64_t>(kLargestRom));
  const RunError& noReference = *plan.At(0x3000).error;
  EXPECT_EQ(noReference.Code(), Fault::kNoReferenceFound);
  // Value is the matching encoder's size, Second the smallest one's and Limit the slot, so the
  // message can show how far off both were.
  EXPECT_EQ(noReference.Value(), 0x200);
  EXPECT_EQ(noReference.Second(), 0x1F0);
  EXPECT_EQ(noReference.Limit(), 0x100);
  EXPECT_EQ(plan.At(0x3000).status, Status::kTooLarge);
}

// A Zelda 64 layout: the table at 0x1400, files at 0x2000 and 0x3000 (compressed) and 0x4000
// (raw, to 0x5000), padding to 2 MiB. A moved file takes the first free space it fits in: the slot
// of a file that moved away (the table was all that pointed at it), else the space after the last
// file. The table's entries are rewritten with 16-aligned ends, and the ROM keeps its size.
TEST(PackPlan, InAFileTableMovedFilesTakeTheSlotsOfFilesMovedAwayOrTheFreeSpace) {
  const FileTable table{0x1400,
                        {{0, 0x1060, 0, 0},
                         {0x1060, 0x1400, 0x1060, 0},
                         {0x1400, 0x1480, 0x1400, 0},
                         {0x1480, 0x1800, 0x2000, 0x2100},
                         {0x1800, 0x1B80, 0x3000, 0x3800},
                         {0x1B80, 0x2B80, 0x4000, 0}}};
  struct Case {
    std::vector<EncodedSizes> sizes;
    std::vector<BlockReference> rewritten;
  };
  // In the first case 0x8F0 bytes outgrow the 0x800 slot at 0x3000 and go to 0x5000, after the raw
  // file. That frees 0x3000 for the 0x204 bytes from 0x2000, whose end rounds up to 0x3210. In the
  // second, 0x8F4 bytes fit no freed slot, so both files go to the end, the next one starting at
  // the rounded 0x5900. The gap at 0x2100..0x3000 is passed over, though it is large enough.
  const Case cases[] = {
      {{{0x208, 0x204}, {0x900, 0x8F0}}, {{0x1438, 0x3000, 0x3210}, {0x1448, 0x5000, 0x58F0}}},
      {{{0x900, 0x8F4}, {0x900, 0x8F0}}, {{0x1438, 0x5000, 0x5900}, {0x1448, 0x5900, 0x61F0}}},
  };
  for (const Case& c : cases) {
    Plan plan(Blocks({{0x2000, 0xF4}, {0x3000, 0x7F8}}), {}, table, 2 * kMiB, {0x2000, 0x3000});
    const Placement placement = PlaceBlocks(plan.layout, c.sizes, {}, plan.assignment);
    EXPECT_EQ(placement.rewritten, c.rewritten);
    EXPECT_EQ(placement.romSize, 2 * kMiB);
    EXPECT_EQ(plan.At(0x2000).to, c.rewritten[0].start);
    EXPECT_EQ(plan.At(0x3000).references, std::vector<std::uint64_t>{0x1448});
  }
}

TEST(PackPlan, AFileTableFixesTheDecompressedSize) {
  const FileTable table{0x1400,
                        {{0, 0x1060, 0, 0},
                         {0x1060, 0x1400, 0x1060, 0},
                         {0x1400, 0x1480, 0x1400, 0},
                         {0x1480, 0x1800, 0x2000, 0x2100}}};
  // No block is marked as changed here, because the helper would set the size the table expects.
  // The test sets 0x381 itself, one byte over 0x1800 - 0x1480, and then has to run the refusal
  // step again.
  Plan plan(Blocks({{0x2000, 0xF4}}), {}, table, kMiB, {});
  plan.assignment.named[0].packed.status = Status::kReplaced;
  plan.assignment.named[0].packed.newSize = 0x381;
  RefuseBeforeEncoding(plan.blocks, plan.layout, plan.assignment);
  const RunError& problem = *plan.At(0x2000).error;
  EXPECT_EQ(problem.Code(), Fault::kSizeFixedByTable);
  EXPECT_EQ(problem.Value(), 0x381);
  EXPECT_EQ(problem.Limit(), 0x380);
}

}  // namespace
}  // namespace pimbrook
