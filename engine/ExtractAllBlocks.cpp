#include "ExtractAllBlocks.h"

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
auto OverRom(const std::filesystem::path& romPath, Step step) {
  try {
    return step();
  } catch (const RunError& error) {
    if (!error.Path().empty()) throw;
    throw RunError(error.what(), romPath);
  }
}

}  // namespace

void ExtractAllBlocks(const std::filesystem::path& romPath, StatusSink& sink,
                      const std::filesystem::path& outputFolder) {
  ByteBuffer rom = ReadRomFile(romPath);
  std::span<std::uint8_t> image{rom.Data(), rom.Size()};
  ConvertToBigEndian(image, DetectByteOrder(image));
  const BlockTable table = OverRom(romPath, [&] { return ScanForBlocks(image, sink); });
  sink.RepaintStatus();
  ByteBuffer out;
  for (std::uint64_t offset : table) {
    sink.RepaintStatus();
    sink.SetStatus("Extracting...");
    DecodedBlock block = OverRom(romPath, [&] { return DecodeYay0Block(image, offset, out); });
    WriteBlockFile(outputFolder, offset, block.bytes);
  }
  sink.ReportDone();
}

}  // namespace pimbrook
