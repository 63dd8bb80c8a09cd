#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/RunError.h"
#include "runs/StatusSink.h"

namespace pimbrook {

// The whole command: reads the ROM, finds every Yay0 block, writes each block's decompressed bytes
// to a file named after its offset in `outputFolder` (empty: the current working directory), and
// reports progress and completion through `sink`. Any failure ends the run with a RunError.
void ExtractAllBlocks(const std::filesystem::path& romPath, StatusSink& sink,
                      const std::filesystem::path& outputFolder = {});

struct ExtractOptions {
  std::filesystem::path outputFolder;
  // When set, a block that cannot be decoded is handed here and skipped instead of ending the run.
  // Failures to read the ROM or to write a file still end it.
  std::function<void(std::uint64_t offset, const RunError& error)> onSkippedBlock;
  // Called once the blocks are found, then after each block is written or skipped.
  std::function<void(std::size_t blocksDone, std::size_t blockCount)> onProgress;
};

struct ExtractSummary {
  std::size_t blocksWritten = 0;
  std::uint64_t bytesWritten = 0;
  std::size_t blocksSkipped = 0;
};

// The same run, with the choices a caller may make and a count of what it did.
ExtractSummary ExtractAllBlocks(const std::filesystem::path& romPath, StatusSink& sink,
                                const ExtractOptions& options);

}  // namespace pimbrook
