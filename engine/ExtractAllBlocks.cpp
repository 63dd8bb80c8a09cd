/*
 * Loads the ROM, scans all of it for block offsets, then decodes and writes the blocks one by one
 * in table order. Because the scan finishes before the first write, a ROM that the scan rejects
 * leaves no block files. Errors without a path gain the ROM's on the way out, and only a failed
 * decode can be skipped; a failed write ends the run.
 */
#include "ExtractAllBlocks.h"

#include <optional>

#include "DecodeYay0Block.h"
#include "RomImage.h"
#include "ScanForBlocks.h"
#include "WriteBlockFile.h"

namespace pimbrook {
namespace {

// Errors raised over the image name the ROM; those of an output file already name that file.
template <typename Step>
auto OverRom(const std::filesystem::path& romPath, Step step) {
  try {
    return step();
  } catch (const RunError& error) {
    // A bare throw passes on the original error, so a path it already carries is not replaced by
    // the ROM's.
    if (!error.Path().empty()) throw;
    throw RunError(error.what(), romPath);
  }
}

void ReportProgress(const ExtractOptions& options, std::size_t done, std::size_t count) {
  if (options.onProgress) options.onProgress(done, count);
}

// The decoded block, or nothing when it cannot be decoded and the caller chose to skip such blocks.
std::optional<DecodedBlock> DecodeOrSkip(const std::filesystem::path& romPath,
                                         std::span<const std::uint8_t> image, std::uint64_t offset,
                                         ByteBuffer& out, const ExtractOptions& options) {
  try {
    return OverRom(romPath, [&] { return DecodeYay0Block(image, offset, out); });
  } catch (const RunError& error) {
    // Without a callback to hear of the skip, the first undecodable block ends the run.
    if (!options.onSkippedBlock) throw;
    options.onSkippedBlock(offset, error);
    return std::nullopt;
  }
}

}  // namespace

void ExtractAllBlocks(const std::filesystem::path& romPath, StatusSink& sink,
                      const std::filesystem::path& outputFolder) {
  ExtractAllBlocks(romPath, sink, ExtractOptions{outputFolder, {}, {}});
}

ExtractSummary ExtractAllBlocks(const std::filesystem::path& romPath, StatusSink& sink,
                                const ExtractOptions& options) {
  RomImage rom = LoadRomImage(romPath);
  const std::span<const std::uint8_t> image = rom.View();
  const BlockTable table = OverRom(romPath, [&] { return ScanForBlocks(image, sink); });
  sink.RepaintStatus();
  ReportProgress(options, 0, table.size());
  ExtractSummary summary;
  // Shared by all decodes, so each block is written before the next decode gets the buffer.
  ByteBuffer out;
  for (std::uint64_t offset : table) {
    sink.RepaintStatus();
    sink.SetStatus("Extracting...");
    if (auto block = DecodeOrSkip(romPath, image, offset, out, options)) {
      WriteBlockFile(options.outputFolder, offset, block->bytes);
      ++summary.blocksWritten;
      summary.bytesWritten += block->bytes.size();
    } else {
      ++summary.blocksSkipped;
    }
    // Skipped blocks count as done, so five blocks with two skipped still end at 5 of 5.
    ReportProgress(options, summary.blocksWritten + summary.blocksSkipped, table.size());
  }
  sink.ReportDone();
  return summary;
}

}  // namespace pimbrook
