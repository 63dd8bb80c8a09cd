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

namespace pimbrook {

struct PackOptions {
  std::filesystem::path folder;  // files named by block offsets, as an extraction writes them
  std::filesystem::path output;  // the new ROM
  FormatSet formats = FormatSet::All();  // the blocks the files may name
  unsigned threads = 0;                  // encoders at work at once; 0: one per core
  bool inPlace = false;   // a block that does not fit its slot is refused rather than moved
  bool matching = false;  // only the matching encoder: every stream as the original encoders'
};

// Which encoder made a block's new stream.
enum class PackEncoder { kMatching, kSmallest };

struct PackedBlock {
  // kTooLarge: the new block fits neither its slot nor anywhere else; kRefused: any other reason
  // the file cannot go in. Either keeps the whole copy from being written; then the blocks that
  // would have gone in say so with kWouldReplace and kWouldMove.
  enum class Status {
    kUnchanged,
    kReplaced,
    kMoved,
    kTooLarge,
    kRefused,
    kWouldReplace,
    kWouldMove
  };

  std::uint64_t offset = 0;
  std::optional<BlockFormat> format = std::nullopt;  // none when no block starts at the offset
  std::filesystem::path file;
  Status status = Status::kUnchanged;
  std::uint64_t slotSize = 0;    // the bytes the block may take where it is
  std::uint64_t oldSize = 0;     // its decompressed size
  std::uint64_t newSize = 0;     // the file's size
  std::uint64_t packedSize = 0;  // what the block takes of its slot now, or would need
  std::optional<PackEncoder> encoder = std::nullopt;  // for a block given new bytes
  // For a moved block: where it was and where it went, and the start words of the references
  // rewritten to lead there.
  std::optional<std::uint64_t> from = std::nullopt, to = std::nullopt;
  std::vector<std::uint64_t> references = {};
  std::optional<RunError> problem =
      std::nullopt;  // for kTooLarge and kRefused, naming the file and the block

  bool Failed() const { return problem.has_value(); }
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
