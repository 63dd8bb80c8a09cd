/*
 * Words what became of a ROM's header checksum: the first condition that holds gives the outcome,
 * and WhyNotComputed supplies the reason when blocks were replaced but the checksum was left.
 */
#include "ChecksumText.h"

#include <algorithm>
#include <cstdio>

namespace pimbrook::cli {

std::string WhyNotComputed(const N64Checksum& checksum) {
  switch (checksum.problem) {
    case ChecksumProblem::kNone:
      return "";
    case ChecksumProblem::kNotN64Header:
      return "no N64 header (80 37 12 40) at the start";
    case ChecksumProblem::kTooShort:
      return "the ROM is shorter than 0x101000 bytes, the end of the checksummed part";
    case ChecksumProblem::kUnknownBootCode:
      // Leaves the switch, since this reason needs a number formatted in below.
      break;
  }
  // The text takes 51 characters with its eight hex digits, plus the terminating null, so 80 is
  // enough.
  char text[80];
  std::snprintf(text, sizeof text, "unknown boot code (CRC-32 %08X of 0x40..0x1000)",
                checksum.bootCrc);
  return text;
}

ChecksumOutcome ChecksumOutcomeOf(const PackSummary& summary) {
  if (!summary.written) return {false, "nothing was written"};
  const bool anyReplaced =
      std::any_of(summary.blocks.begin(), summary.blocks.end(), [](const PackedBlock& block) {
        // A moved block counts as replaced.
        return block.status == PackedBlock::Status::kReplaced ||
               block.status == PackedBlock::Status::kMoved;
      });
  if (!anyReplaced) return {false, "no block was replaced"};
  if (summary.checksumUpdated) return {true, std::string(BootCodeName(summary.checksum.bootCode))};
  return {false, WhyNotComputed(summary.checksum)};
}

}  // namespace pimbrook::cli
