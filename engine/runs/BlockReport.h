#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/RunError.h"
#include "formats/BlockFormat.h"

namespace pimbrook {

// Which encoder made a block's new stream: the one that gives the original encoders' bytes, or
// the one that gives the fewest.
enum class PackEncoder { kMatching, kSmallest };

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
    // pack: the new block fits neither its slot nor anywhere else, or any other reason the file
    // cannot go in. Either keeps the whole copy from being written; then the blocks that would
    // have gone in say so with kWouldReplace and kWouldMove.
    kTooLarge,
    kRefused,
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
  // pack: the bytes the block may take where it is, the file's size, and what the block takes of
  // its slot now, or would need.
  std::uint64_t slotSize = 0;
  std::uint64_t newSize = 0;
  std::uint64_t packedSize = 0;
  std::optional<RunError> error = std::nullopt;  // why it failed, naming the file and the block
  std::optional<PackEncoder> encoder = std::nullopt;  // pack: for a block given new bytes
  // pack, for a moved block: where it was and where it went.
  std::optional<std::uint64_t> from = std::nullopt, to = std::nullopt;
  // The start words of the references to the block: those list finds, those pack rewrote to lead
  // where the block moved; none where the run did not look for them.
  std::optional<std::vector<std::uint64_t>> references = std::nullopt;

  bool Failed() const { return error.has_value(); }
};

// Pack's name for the record.
using PackedBlock = BlockReport;

}  // namespace pimbrook
