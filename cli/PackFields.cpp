/*
 * Lays out one packed block as a list of named values, in the fixed order given here.
 */
#include "PackFields.h"

#include "runs/WriteBlockFile.h"

namespace pimbrook::cli {
namespace {

const char* StatusName(PackedBlock::Status status) {
  return status == PackedBlock::Status::kReplaced ? "replaced" : "unchanged";
}

}  // namespace

// The file appears by its last component alone, without its folder: "out/000005C0" gives
// "000005C0".
std::vector<PackField> PackedBlockFields(const PackedBlock& block) {
  return {{"offset", block.offset},
          {"fileName", block.file.filename().string()},
          {"format", std::string(FormatName(block.format))},
          {"status", StatusName(block.status)},
          {"slotSize", block.slotSize},
          {"oldSize", block.oldSize},
          {"newSize", block.newSize},
          {"packedSize", block.packedSize}};
}

}  // namespace pimbrook::cli
