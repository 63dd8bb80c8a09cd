#pragma once

// What pack does with each file of the folder, decided from the ROM's blocks, the references to
// them, its file table and the folder's listing alone: no file is read here, so that every rule
// can be held against a table of cases. The run (PackBlocks.cpp) reads, decodes and encodes, and
// asks the plan at each step.
//
// A block's slot is the bytes it may take where it is: its compressed bytes, or up to the nearest
// end its references give where every one of them ends past those bytes (the game reads up to it,
// so the padding is the block's), or a file table's [romStart, romEnd). A changed block whose
// stream fits its slot with neither encoder moves where references to it are known: 16-aligned
// into the file table's free space where there is a table, else past the ROM's end, which then
// grows to the next MiB, never past 64 MiB. Every reference is rewritten to lead there; a
// reference that ended exactly at the old stream's end ends exactly at the new one's, any other
// at its 16-aligned end, as a file table's entries always do. Without a file table the old block
// stays, for references pack could not see.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/RunError.h"
#include "rom/BlockReferences.h"
#include "rom/FileTable.h"
#include "rom/ScanForBlocks.h"
#include "runs/PackBlocks.h"

namespace pimbrook {

// A block found by the scan, once decoded: `extent` is the bytes its decode consumes, 0 for a
// block that does not decode, which has no slot.
struct PlanBlock {
  FoundBlock found;
  std::uint64_t extent = 0;
};

// An entry of the blocks folder.
struct ListedEntry {
  std::filesystem::path path;
  bool regular = true;  // what it leads to is a regular file
  std::optional<RunError> unreachable =
      std::nullopt;  // why what it leads to could not be looked at
};

// The offset a file's name gives: 8 to 16 hexadecimal digits of either case, as an extraction
// names blocks (more than 8 only past 4 GiB).
std::optional<std::uint64_t> OffsetNamed(const std::string& name);

// The folder's files matched with the blocks.
struct Assignment {
  struct Named {
    std::size_t block = 0;  // its index in the scan's table
    PackedBlock packed;
  };
  std::vector<Named> named;          // in the table's order
  std::vector<PackedBlock> refused;  // files that cannot go into any block
};

// Gives each block the file that names it. An entry named like a block that is not a regular
// file, cannot be looked at, names no block of the chosen formats, or names the same block as
// another, is refused.
Assignment AssignFiles(const BlockTable& blocks, std::span<const ListedEntry> listing,
                       FormatSet formats);

struct PlanSlot {
  std::uint64_t start = 0, end = 0;        // empty for a block that does not decode
  std::uint64_t streamEnd = 0;             // the end of the block's compressed bytes
  std::vector<BlockReference> references;  // that lead to the block, a file table's included
  std::optional<std::size_t> tableEntry;   // the file table's entry of the block
  std::optional<std::uint64_t> fixedSize;  // the decompressed size the file table fixes
};

struct PlanLayout {
  std::vector<PlanSlot> slots;  // one per block
  std::optional<FileTable> table;
  std::uint64_t romSize = 0;
  std::uint64_t freeStart = 0;  // where the free space before the ROM's end begins
};

// The largest ROM a move may grow it to.
inline constexpr std::uint64_t kLargestRom = std::uint64_t{64} << 20;

// Each block's slot and references, and the free space. A reference must lie outside every
// block's slot; one that does not is not taken. A table entry is taken for a block only where the
// table is sound: its files in order, not overlapping, within the ROM.
PlanLayout LayOut(std::span<const PlanBlock> blocks, std::span<const BlockReference> references,
                  const std::optional<FileTable>& table, std::uint64_t romSize);

// Gives each named block its slot's size, and refuses what no stream can put right: a changed block
// whose slot overlaps another block's, or whose size the file table fixes at another.
void RefuseBeforeEncoding(std::span<const PlanBlock> blocks, const PlanLayout& layout,
                          Assignment& assignment);

// A changed block's streams: the matching encoder's, and the smallest encoder's where it was
// asked for.
struct EncodedSizes {
  std::uint64_t matching = 0;
  std::optional<std::uint64_t> smallest;
};

// Whether the block needs the smallest encoder's stream too: where the matching one does not fit
// the slot, and the block cannot move (its refusal gives both sizes) or overflows by so little
// that the smallest may fit.
bool NeedsSmallest(const PlanLayout& layout, std::size_t block, const EncodedSizes& sizes,
                   const PackOptions& options);

struct PlanMove {
  std::size_t named = 0;  // in Assignment::named
  std::uint64_t to = 0;
  std::uint64_t size = 0;  // of its stream
};

struct Placement {
  std::vector<PlanMove> moves;            // in the order of the blocks they move
  std::vector<BlockReference> rewritten;  // the references' new words
  std::uint64_t romSize = 0;              // the new ROM's
};

// Where each changed block goes, given its streams' sizes (`sizes`, by Assignment::named; only the
// changed blocks' are read); sets each record's status, encoder, packed size, and for a moved
// block from, to and references.
Placement PlaceBlocks(const PlanLayout& layout, std::span<const EncodedSizes> sizes,
                      const PackOptions& options, Assignment& assignment);

}  // namespace pimbrook
