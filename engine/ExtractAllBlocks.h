#pragma once

#include <filesystem>

#include "StatusSink.h"

namespace pimbrook {

// The whole command: reads the ROM, finds every Yay0 block, writes each block's decompressed bytes
// to a file named after its offset in `outputFolder` (empty: the current working directory), and
// reports progress and completion through `sink`. Any failure ends the run with a RunError.
void ExtractAllBlocks(const std::filesystem::path& romPath, StatusSink& sink,
                      const std::filesystem::path& outputFolder = {});

}  // namespace pimbrook
