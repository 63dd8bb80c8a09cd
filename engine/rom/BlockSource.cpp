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

BlockSource::BlockSource(std::span<const std::uint8_t> rom, std::filesystem::path name)
    : file_(rom, std::move(name)), order_(ReadByteOrder(file_)) {}

BlockTable BlockSource::Scan(FormatSet formats, const OnSignature& onSignature) const {
  try {
    return ScanForBlocks(file_, order_, formats, onSignature);
  } catch (const RunError& error) {
    throw error.About(file_.Path());
  }
}

// Whole 4-byte units are read, from an offset that is a multiple of 4, so that the order
// conversion matches that of the whole image. Most blocks are small, so a first read takes as much
// as most need along with the header; only a block that reaches further is read again.
std::span<const std::uint8_t> BlockSource::ReadSlice(const FoundBlock& block,
                                                     ByteBuffer& slice) const {
  constexpr std::uint64_t kFirstRead = 4096;
  const std::uint64_t rest = Size() - block.offset;
  slice.ResizeDiscarding(static_cast<std::size_t>(std::min(kFirstRead, rest)));
  std::span<std::uint8_t> bytes{slice.Data(), file_.ReadAt(block.offset, slice.View())};
  ConvertToBigEndian(bytes, order_);
  const std::uint64_t reach =
      std::min((BlockReach(block.format, bytes) + 3) & ~std::uint64_t{3}, rest);
  if (reach <= bytes.size()) return bytes.first(static_cast<std::size_t>(reach));
  slice.ResizeDiscarding(static_cast<std::size_t>(reach));
  bytes = {slice.Data(), file_.ReadAt(block.offset, slice.View())};
  ConvertToBigEndian(bytes, order_);
  return bytes;
}

DecodedBlock BlockSource::Decode(const FoundBlock& block, ByteBuffer& slice,
                                 ByteBuffer& out) const {
  const std::span<const std::uint8_t> bytes = ReadSlice(block, slice);
  try {
    return DecodeBlockSlice(block.format, bytes, block.offset, out);
  } catch (const RunError& error) {
    const ErrorKind kind = error.Kind() == ErrorKind::kOutOfMemory ? ErrorKind::kOutOfMemory
                                                                   : ErrorKind::kCorruptBlock;
    throw error.About(file_.Path()).InBlock(block.offset, kind);
  }
}

}  // namespace pimbrook
