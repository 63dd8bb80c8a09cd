#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rom/ByteOrder.h"

namespace pimbrook {

struct BlockEntry {
  std::uint64_t offset = 0;
  bool ok = false;
  std::uint64_t decompressedSize = 0;  // known only when ok
  std::uint64_t compressedSize = 0;    // known only when ok
  std::string status;                  // "ok", or the message that decoding it would end a run with
};

struct BlockList {
  RomByteOrder order = RomByteOrder::kUnknown;
  std::vector<BlockEntry> blocks;  // in ROM order
};

// Finds the blocks exactly as a run does and decodes each without writing anything. A failure to
// read or scan the ROM is raised as a run would raise it; a block that cannot be decoded is listed.
BlockList ListBlocks(const std::filesystem::path& romPath);

}  // namespace pimbrook
