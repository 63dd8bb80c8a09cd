#include "rom/BlockSource.h"

#include <algorithm>

#include "base/RunError.h"

namespace pimbrook {
namespace {

RomByteOrder ReadByteOrder(const InputFile& file) {
  std::uint8_t first[4];
  return DetectByteOrder({first, file.ReadAt(0, first)});
}

}  // namespace

BlockSource::BlockSource(const std::filesystem::path& romPath)
    : file_(romPath), order_(ReadByteOrder(file_)) {}

BlockTable BlockSource::Scan(FormatSet formats, const OnSignature& onSignature) const {
  try {
    return ScanForBlocks(file_, order_, formats, onSignature);
  } catch (const RunError& error) {
    throw error.About(file_.Path());
  }
}

// Whole 4-byte units are read, from an offset that is a multiple of 4, so that the order
// conversion matches that of the whole image.
std::span<const std::uint8_t> BlockSource::ReadWindow(const FoundBlock& block,
                                                      ByteBuffer& window) const {
  const std::uint64_t rest = Size() - block.offset;
  std::uint8_t header[16];
  std::span<std::uint8_t> head{
      header, file_.ReadAt(block.offset, {header, std::min<std::uint64_t>(16, rest)})};
  ConvertToBigEndian(head, order_);
  const std::uint64_t reach = (BlockReach(block.format, head) + 3) & ~std::uint64_t{3};
  window.ResizeDiscarding(static_cast<std::size_t>(std::min(reach, rest)));
  std::span<std::uint8_t> bytes{window.Data(), file_.ReadAt(block.offset, window.View())};
  ConvertToBigEndian(bytes, order_);
  return bytes;
}

DecodedBlock BlockSource::Decode(const FoundBlock& block, ByteBuffer& window,
                                 ByteBuffer& out) const {
  const std::span<const std::uint8_t> bytes = ReadWindow(block, window);
  try {
    return DecodeBlockWindow(block.format, bytes, block.offset, out);
  } catch (const RunError& error) {
    const ErrorKind kind = error.Kind() == ErrorKind::kOutOfMemory ? ErrorKind::kOutOfMemory
                                                                   : ErrorKind::kCorruptBlock;
    throw error.About(file_.Path()).InBlock(block.offset, kind);
  }
}

}  // namespace pimbrook
