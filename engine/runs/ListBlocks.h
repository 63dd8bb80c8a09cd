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

namespace pimbrook {

struct BlockEntry {
  std::uint64_t offset = 0;
  BlockFormat format = BlockFormat::kYay0;
  std::uint64_t decompressedSize = 0;     // known only without an error
  std::uint64_t compressedSize = 0;       // the block's extent from its signature; likewise
  std::optional<RunError> error;          // why extracting it would fail
  std::vector<std::uint64_t> references;  // where the ROM points at it: the start words' offsets
};

struct BlockList {
  std::uint64_t romSize = 0;  // in bytes
  RomByteOrder order = RomByteOrder::kUnknown;
  std::vector<BlockEntry> blocks;  // in ROM order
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
