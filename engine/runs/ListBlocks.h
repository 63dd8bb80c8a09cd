#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/RunError.h"
#include "rom/BlockSource.h"
#include "rom/ByteOrder.h"
#include "rom/FileTable.h"
#include "rom/ScanForBlocks.h"
#include "runs/BlockReport.h"

namespace pimbrook {

struct BlockList {
  std::uint64_t romSize = 0;  // in bytes
  RomByteOrder order = RomByteOrder::kUnknown;
  std::vector<BlockReport> blocks;  // in ROM order; a failed one says why extracting it would fail
  std::optional<FileTable> fileTable;
};

// Finds the blocks exactly as an extraction does and decodes each without writing anything. A
// failure to read or scan the ROM is raised as the extraction would raise it; a block that cannot
// be decoded is listed with its error. The pairs of words that may be references are kept as
// the scan reads the ROM; once the blocks are decoded, those that point at a block whose extent is
// known are its references. The file table is looked for in the ROM's first MiB.
BlockList ListBlocks(const std::filesystem::path& romPath,
                     FormatSet formats = {BlockFormat::kYay0});
BlockList ListBlocks(const BlockSource& rom, FormatSet formats = {BlockFormat::kYay0});

}  // namespace pimbrook
