#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rom/ByteOrder.h"
#include "rom/RomFile.h"
#include "runs/StatusSink.h"

namespace pimbrook {

// Offsets of the "Yay0" signatures found at multiples of 4, ascending.
using BlockTable = std::vector<std::uint64_t>;

// Finds every signature and reports each match to the sink (repaint, then the bytes-checked text).
// A ROM whose length is not a multiple of 4 ends with "Read beyond end of file" after all matches.
BlockTable ScanForBlocks(std::span<const std::uint8_t> rom, StatusSink& sink);
// The same over the file, read piece by piece and put into big-endian order as it is read.
BlockTable ScanForBlocks(const RomFile& rom, RomByteOrder order, StatusSink& sink);

// Offsets only, for callers that report nothing while scanning.
BlockTable FindBlockOffsets(std::span<const std::uint8_t> rom);

}  // namespace pimbrook
