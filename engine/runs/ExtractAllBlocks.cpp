#include "runs/ExtractAllBlocks.h"

#include <algorithm>
#include <optional>

#include "base/RunError.h"
#include "formats/DecodeYay0Block.h"
#include "rom/ByteOrder.h"
#include "rom/RomFile.h"
#include "rom/ScanForBlocks.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook {
namespace {

// Errors raised over the image name the ROM; those of an output file already name that file.
template <typename Step>
auto OverRom(const RomFile& rom, Step step) {
  try {
    return step();
  } catch (const RunError& error) {
    if (!error.Path().empty()) throw;
    throw RunError(error.what(), rom.Path());
  }
}

RomByteOrder ReadByteOrder(const RomFile& rom) {
  std::uint8_t first[4];
  return DetectByteOrder({first, rom.ReadAt(0, first)});
}

// Reads the part of the image that the block at `offset` can use, in big-endian order. Whole
// units are read so that the order conversion matches that of the whole image.
std::span<const std::uint8_t> ReadBlockWindow(const RomFile& rom, RomByteOrder order,
                                              std::uint64_t offset, ByteBuffer& window) {
  const std::uint64_t rest = rom.Size() - offset;
  std::uint8_t header[16];
  std::span<std::uint8_t> head{header,
                               rom.ReadAt(offset, {header, std::min<std::uint64_t>(16, rest)})};
  ConvertToBigEndian(head, order);
  const std::uint64_t reach = (BlockReach(head) + 3) & ~std::uint64_t{3};
  window.Resize(static_cast<std::size_t>(std::min(reach, rest)));
  std::span<std::uint8_t> bytes{window.Data(), rom.ReadAt(offset, {window.Data(), window.Size()})};
  ConvertToBigEndian(bytes, order);
  return bytes;
}

// Writing a block's file over the ROM itself would destroy the image the run still reads.
void WriteBlockBesideRom(const RomFile& rom, const std::filesystem::path& folder,
                         std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = folder / BlockFileName(offset);
  if (rom.IsSameFileAs(path)) throw RunError("Output would overwrite the input file", path);
  WriteBlockFile(folder, offset, bytes);
}

void ReportProgress(const ExtractOptions& options, std::size_t done, std::size_t count) {
  if (options.onProgress) options.onProgress(done, count);
}

// The decoded block, or nothing when it cannot be decoded and the caller chose to skip such blocks.
std::optional<DecodedBlock> DecodeOrSkip(const RomFile& rom, RomByteOrder order,
                                         std::uint64_t offset, ByteBuffer& window, ByteBuffer& out,
                                         const ExtractOptions& options) {
  std::span<const std::uint8_t> bytes = ReadBlockWindow(rom, order, offset, window);
  try {
    return OverRom(rom, [&] { return DecodeYay0Window(bytes, offset, out); });
  } catch (const RunError& error) {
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
  RomFile rom(romPath);
  const RomByteOrder order = ReadByteOrder(rom);
  const BlockTable table = ScanForBlocks(rom, order, sink);
  sink.RepaintStatus();
  ReportProgress(options, 0, table.size());
  ExtractSummary summary;
  ByteBuffer window, out;
  for (std::uint64_t offset : table) {
    sink.RepaintStatus();
    sink.SetStatus("Extracting...");
    if (auto block = DecodeOrSkip(rom, order, offset, window, out, options)) {
      WriteBlockBesideRom(rom, options.outputFolder, offset, block->bytes);
      ++summary.blocksWritten;
      summary.bytesWritten += block->bytes.size();
    } else {
      ++summary.blocksSkipped;
    }
    ReportProgress(options, summary.blocksWritten + summary.blocksSkipped, table.size());
  }
  sink.ReportDone();
  return summary;
}

}  // namespace pimbrook
