/*
 * Turns the results of a pack run into values ready to report: an ordered list of named fields for
 * one block, and one verdict on the header checksum for the whole run. The first eight fields are
 * present for any block, while the encoder, move and reason fields are appended only when the
 * block holds them.
 */
#include "PackFields.h"

#include <algorithm>

#include "ChecksumText.h"
#include "ErrorLine.h"
#include "base/BlockFileName.h"

namespace pimbrook::cli {
namespace {

const char* StatusName(PackedBlock::Status status) {
  switch (status) {
    case PackedBlock::Status::kUnchanged:
      return "unchanged";
    case PackedBlock::Status::kReplaced:
      return "replaced";
    case PackedBlock::Status::kMoved:
      return "moved";
    case PackedBlock::Status::kWouldReplace:
      return "would-replace";
    case PackedBlock::Status::kWouldMove:
      return "would-move";
    case PackedBlock::Status::kTooLarge:
      return "too-large";
    case PackedBlock::Status::kRefused:
      // A refused block shares the fallback below with a value outside the enum, so both read
      // "error".
      break;
  }
  return "error";
}

}  // namespace

std::vector<PackField> PackedBlockFields(const PackedBlock& block) {
  std::vector<PackField> fields = {{"offset", block.offset},
                                   {"fileName", block.file.filename().string()},
                                   {"format", {}},
                                   {"status", StatusName(block.status)},
                                   {"slotSize", block.slotSize},
                                   {"oldSize", block.oldSize},
                                   {"newSize", block.newSize},
                                   {"packedSize", block.packedSize}};
  // Index 2 is the format entry of the list above; a field inserted before it must shift this
  // index too. Without a format the value stays null.
  if (block.format) fields[2].value = std::string(FormatName(*block.format));
  if (block.encoder) {
    fields.push_back(
        {"encoder", block.encoder == PackEncoder::kSmallest ? "smallest" : "matching"});
  }
  // The three move fields appear together or not at all.
  if (block.from && block.to) {
    fields.push_back({"from", *block.from});
    fields.push_back({"to", *block.to});
    fields.push_back({"references", block.references});
  }
  if (block.problem) fields.push_back({"reason", FaultWords(*block.problem)});
  return fields;
}

ChecksumOutcome ChecksumOutcomeOf(const PackSummary& summary) {
  // The checks go from the widest reason to the narrowest, so WhyNotComputed is asked only after a
  // written run that replaced or moved a block.
  if (!summary.written) return {false, "nothing was written"};
  const bool anyReplaced = std::any_of(
      summary.blocks.begin(), summary.blocks.end(),
      [](const PackedBlock& block) {
        return block.status == PackedBlock::Status::kReplaced ||
               block.status == PackedBlock::Status::kMoved;
      });
  if (!anyReplaced) return {false, "no block was replaced"};
  if (summary.checksumUpdated) return {true, std::string(BootCodeName(summary.checksum.bootCode))};
  return {false, WhyNotComputed(summary.checksum)};
}

}  // namespace pimbrook::cli
