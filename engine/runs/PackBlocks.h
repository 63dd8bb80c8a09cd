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
  bool inPlace = false;   // a block that does not fit its slot is refused rather than moved
  bool matching = false;  // only the matching encoder: every stream as the original encoders'
};

struct PackSummary {
  std::vector<PackedBlock> blocks;  // one per file looked at, failed ones included, in ROM order
  bool written = false;             // false when any block failed
  bool checksumUpdated = false;
  N64Checksum checksum;       // as found after the blocks were put in, when any was replaced
  std::uint64_t romSize = 0;  // the new ROM's, which a moved block may have made larger
  bool grew = false;          // whether it is larger than the old one
};

// Writes a copy of the ROM in which every block whose file in the folder differs from its decoded
// bytes gets new bytes: encoded as the original encoders would, or where that stream does not fit
// the block's slot, by the smallest encoder; zero-filled to the slot's end. A block that fits with
// neither moves where the ROM's references to it are known (see PackPlan.h), the references
// rewritten to lead there. The copy keeps the ROM's byte order, and its header checksum is brought
// up to date when a block was replaced. A Yaz0 block keeps its reserved header bytes.
//
// Every file is looked at before anything is written, and every one that cannot go in is reported
// in the summary: one that names no block, or a block of a format left out, or the same block as
// another file, or is not a regular file; a block that fits nowhere; a replaced block whose slot
// overlaps that of a block of any format, or whose new bytes would lie under the header checksum.
// Then nothing is written. The ROM is read once, and a ROM that changed while it was read is
// refused. The copy appears whole or not at all. Errors that concern no one block are thrown as
// RunError.
PackSummary PackBlocks(const std::filesystem::path& romPath, const PackOptions& options);
PackSummary PackBlocks(const BlockSource& rom, const PackOptions& options);

}  // namespace pimbrook
