#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/RunError.h"
#include "formats/BlockFormat.h"

namespace pimbrook {

// Which encoder made a packed block's bytes: the one that gives the original encoders' bytes, or
// the one that gives the fewest.
enum class EncoderChoice { kMatching, kSmallest };

// Where pack moved a block that no longer fit its slot.
struct BlockMove {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::vector<std::uint64_t> references;  // offsets of the ROM words rewritten to point at `to`
};

// What a run found of one block and what it did with it: the one record that list, extract and
// pack return. Fields that a run does not fill stay empty.
struct BlockReport {
  enum class Status {
    kOk,      // list: decoded; extract: written
    kFailed,  // list: cannot be decoded; extract: skipped (both say why in `error`)
    // pack: the file left the block as it was, or its new bytes went into the slot, or elsewhere
    kUnchanged,
    kReplaced,
    kMoved,
    kTooLarge,  // pack: the new block does not fit
    kRefused,   // pack: any other reason the file cannot go in
    // pack, in a run that wrote nothing: what would have become of a file that could go in
    kWouldReplace,
    kWouldMove,
  };

  std::uint64_t offset = 0;
  std::optional<BlockFormat> format = std::nullopt;  // pack: none when no block starts there
  std::filesystem::path file{};  // extract: the file written; pack: the file read; list: none
  Status status = Status::kOk;
  // The block as found in the ROM: its decoded size and its extent from the signature.
  std::optional<std::uint64_t> decompressedSize = std::nullopt;
  std::optional<std::uint64_t> compressedSize = std::nullopt;
  // pack: the room the block may take, the file's size, and what the block takes of its slot now,
  // or would need.
  std::uint64_t slotSize = 0;
  std::uint64_t newSize = 0;
  std::uint64_t packedSize = 0;
  std::optional<RunError> error = std::nullopt;  // why it failed, naming the file and the block
  std::optional<EncoderChoice> encoder = std::nullopt;                  // pack: for a new block
  std::optional<BlockMove> move = std::nullopt;                         // pack: for kMoved
  std::optional<std::vector<std::uint64_t>> references = std::nullopt;  // the ROM words found
                                                                        // pointing at the block

  bool Failed() const { return error.has_value(); }
};

// Pack's name for the record.
using PackedBlock = BlockReport;

}  // namespace pimbrook
