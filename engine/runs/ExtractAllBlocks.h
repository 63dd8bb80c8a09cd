#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "rom/BlockSource.h"
#include "rom/ScanForBlocks.h"
#include "runs/BlockReport.h"
#include "runs/RunObserver.h"

namespace pimbrook {

// What may wait decoded for its file: the decoding thread's ring. bench/ExtractBench chose it on
// two cores among 512 KiB to 32 MiB: at 2 MiB and below the decoding thread waits and wakes too
// often to keep ahead (1.26x the limit against 1.2x at 8 MiB, with the thread writing where the
// caller lags); at 16 MiB and above the decoded bytes leave the caches before they are written.
inline constexpr std::size_t kDecodeAheadBytes = std::size_t{8} << 20;

// Who writes a block decoded ahead into its file: always the caller (the plain run's way), the
// decoding thread where the caller lags behind it (the run's choice), or the thread whenever it
// can. Which path a block takes otherwise hangs on timing; tests set each.
enum class AheadWriter { kCaller, kThreadWhereCallerLags, kThread };

struct ExtractOptions {
  std::filesystem::path outputFolder;  // empty: the current working directory
  bool createOutputFolder = false;     // once the ROM is open, create the folder when missing
  FormatSet formats{BlockFormat::kYay0};
  // Report and skip a block that cannot be decoded instead of ending the run. Failures to read
  // the ROM or to write a file still end it.
  bool keepGoing = false;
  // The blocks are decoded on a thread of their own while the files of those before are written,
  // with at most this many bytes waiting (see DecodeAhead). 0 decodes each block in turn on the
  // calling thread: the plain run, which the decode ahead must match in files, events and errors.
  std::size_t decodeAheadBytes = kDecodeAheadBytes;
  // Decode ahead even where no second core seems free, which the run otherwise checks once its
  // scan is done: for tests and benchmarks, whose figures must not hang on the machine's load.
  bool decodeAheadWhenBusy = false;
  AheadWriter aheadWriter = AheadWriter::kThreadWhereCallerLags;
};

struct ExtractSummary {
  std::vector<BlockReport> blocks;  // in ROM order: written (kOk) or skipped (kFailed)

  std::size_t BlocksWritten() const;
  std::uint64_t BytesWritten() const;
  std::size_t BlocksSkipped() const { return blocks.size() - BlocksWritten(); }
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
