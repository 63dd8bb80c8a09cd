#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "rom/BlockSource.h"
#include "rom/N64Checksum.h"
#include "rom/ScanForBlocks.h"

namespace pimbrook {

struct PackOptions {
  std::filesystem::path folder;  // files named by block offsets, as an extraction writes them
  std::filesystem::path output;  // the new ROM
  FormatSet formats = FormatSet::All();
  unsigned threads = 0;  // encoders at work at once; 0: one per core
};

struct PackedBlock {
  enum class Status { kUnchanged, kReplaced };

  std::uint64_t offset = 0;
  BlockFormat format = BlockFormat::kYay0;
  std::filesystem::path file;
  Status status = Status::kUnchanged;
  std::uint64_t slotSize = 0;    // the block's compressed extent in the ROM
  std::uint64_t oldSize = 0;     // its decompressed size
  std::uint64_t newSize = 0;     // the file's size
  std::uint64_t packedSize = 0;  // what the block takes of its slot now
};

struct PackSummary {
  std::vector<PackedBlock> blocks;  // one per file looked at, in ROM order
  bool checksumUpdated = false;
  N64Checksum checksum;  // as found after the blocks were put in, when any was replaced
};

// Writes a copy of the ROM in which every block whose file in the folder differs from its decoded
// bytes is encoded anew into its slot, zero-filled to the slot's end; the copy keeps the ROM's
// size and byte order, and its header checksum is brought up to date when a block was replaced.
// The copy appears whole or not at all. A file that names no block, a block that no longer fits
// and a replaced block whose slot overlaps another's end the run with a RunError naming the
// block, and nothing is written.
PackSummary PackBlocks(const std::filesystem::path& romPath, const PackOptions& options);
PackSummary PackBlocks(const BlockSource& rom, const PackOptions& options);

}  // namespace pimbrook
