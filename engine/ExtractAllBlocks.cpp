#include "ExtractAllBlocks.h"

#include <algorithm>

#include "ByteOrder.h"
#include "DecodeYay0Block.h"
#include "RomFile.h"
#include "RunError.h"
#include "ScanForBlocks.h"
#include "WriteBlockFile.h"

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

}  // namespace

void ExtractAllBlocks(const std::filesystem::path& romPath, StatusSink& sink,
                      const std::filesystem::path& outputFolder) {
  RomFile rom(romPath);
  const RomByteOrder order = ReadByteOrder(rom);
  const BlockTable table = ScanForBlocks(rom, order, sink);
  sink.RepaintStatus();
  ByteBuffer window, out;
  for (std::uint64_t offset : table) {
    sink.RepaintStatus();
    sink.SetStatus("Extracting...");
    DecodedBlock block = OverRom(rom, [&] {
      return DecodeYay0Window(ReadBlockWindow(rom, order, offset, window), offset, out);
    });
    WriteBlockFile(outputFolder, offset, block.bytes);
  }
  sink.ReportDone();
}

}  // namespace pimbrook
