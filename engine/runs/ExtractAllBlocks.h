#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "rom/BlockSource.h"
#include "rom/ScanForBlocks.h"
#include "runs/RunObserver.h"

namespace pimbrook {

struct ExtractOptions {
  std::filesystem::path outputFolder;  // empty: the current working directory
  bool createOutputFolder = false;     // once the ROM is open, create the folder when missing
  FormatSet formats{BlockFormat::kYay0};
  // Report and skip a block that cannot be decoded instead of ending the run. Failures to read
  // the ROM or to write a file still end it.
  bool keepGoing = false;
};

struct ExtractSummary {
  std::size_t blocksWritten = 0;
  std::uint64_t bytesWritten = 0;
  std::size_t blocksSkipped = 0;
};

// The whole command: reads the ROM, finds every block, and writes each block's decompressed bytes
// to a file named after its offset. Each file appears whole or not at all. Progress goes to
// `observer`; any failure ends the run with a RunError.
ExtractSummary ExtractAllBlocks(const std::filesystem::path& romPath,
                                const ExtractOptions& options = {},
                                RunObserver* observer = nullptr);
ExtractSummary ExtractAllBlocks(const BlockSource& rom, const ExtractOptions& options = {},
                                RunObserver* observer = nullptr);

}  // namespace pimbrook
