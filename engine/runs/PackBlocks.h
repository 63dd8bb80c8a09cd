#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/RunError.h"
#include "rom/BlockSource.h"
#include "rom/N64Checksum.h"
#include "rom/ScanForBlocks.h"
#include "runs/BlockReport.h"

namespace pimbrook {

struct PackOptions {
  std::filesystem::path folder;  // files named by block offsets, as an extraction writes them
  std::filesystem::path output;  // the new ROM
  FormatSet formats = FormatSet::All();  // the blocks the files may name
  unsigned threads = 0;                  // encoders at work at once; 0: one per core
};

struct PackSummary {
  std::vector<PackedBlock> blocks;  // one per file looked at, failed ones included, in ROM order
  bool written = false;             // false when any block failed
  bool checksumUpdated = false;
  N64Checksum checksum;  // as found after the blocks were put in, when any was replaced
};

// Writes a copy of the ROM in which every block whose file in the folder differs from its decoded
// bytes is encoded anew into its slot, zero-filled to the slot's end; the copy keeps the ROM's
// size and byte order, and its header checksum is brought up to date when a block was replaced.
// A Yaz0 block keeps its reserved header bytes.
//
// Every file is looked at before anything is written, and every one that cannot go in is reported
// in the summary: one that names no block, or a block of a format left out, or the same block as
// another file; a block that no longer fits; a replaced block whose slot overlaps that of a block
// of any format, or whose new bytes would lie under the header checksum. Then nothing is written.
// The copy appears whole or not at all. Errors that concern no one block are thrown as RunError.
PackSummary PackBlocks(const std::filesystem::path& romPath, const PackOptions& options);
PackSummary PackBlocks(const BlockSource& rom, const PackOptions& options);

}  // namespace pimbrook
