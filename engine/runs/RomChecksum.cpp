/*
 * Checks a ROM's header checksum and rewrites the stored pair where it is wrong, computing on
 * big-endian bytes and turning a pair bound for a file back into that file's order.
 */
#include "runs/RomChecksum.h"

#include <algorithm>
#include <array>

#include "base/BigEndian.h"
#include "base/OutOfMemory.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

namespace pimbrook {
namespace {

// The first `limit` bytes of the file, or all of it, in big-endian order.
ByteBuffer ReadBigEndian(const InputFile& file, std::uint64_t limit, RomByteOrder& order) {
  ByteBuffer image;
  // A file shorter than the limit gives a shorter image, not an error.
  image.ResizeDiscarding(static_cast<std::size_t>(std::min(file.Size(), limit)));
  if (file.ReadAt(0, image.View()) != image.Size()) {
    throw RunError(Fault::kReadBeyondEnd).About(file.Path());
  }
  order = DetectByteOrder(image.View());
  ConvertToBigEndian(image.View(), order);
  return image;
}

}  // namespace

RomChecksum CheckRomChecksum(const std::filesystem::path& romPath) {
  return GuardMemory(romPath, [&] { return CheckRomChecksum(InputFile(romPath)); });
}

RomChecksum CheckRomChecksum(const InputFile& file) {
  return GuardMemory(file.Path(), [&] {
    RomChecksum result;
    const ByteBuffer image = ReadBigEndian(file, kN64ChecksumEnd, result.order);
    result.checksum = ComputeN64Checksum(image.View());
    return result;
  });
}

RomChecksum FixRomChecksum(const std::filesystem::path& romPath) {
  return GuardMemory(romPath, [&] {
    const InputFile file(romPath);
    if (!file.Identity()) throw RunError(Fault::kNotRegularFile).About(romPath);
    RomChecksum result;
    const ByteBuffer image = ReadBigEndian(file, kN64ChecksumEnd, result.order);
    result.checksum = ComputeN64Checksum(image.View());
    // The file is left untouched when no checksum could be computed or the stored pair is already
    // right.
    if (!result.checksum.Computed() || result.checksum.Matches()) return result;
    std::array<std::uint8_t, 8> pair{};
    StoreBig32(&pair[0], result.checksum.computedCrc1);
    StoreBig32(&pair[4], result.checksum.computedCrc2);
    // Only these 8 bytes are converted, not the image: in a byte-swapped ROM, 12 34 56 78 is
    // stored as 34 12 78 56.
    ConvertToBigEndian(pair, result.order);  // each order is its own inverse
    OverwriteInPlace(romPath, kN64ChecksumPairAt, pair);
    result.written = true;
    return result;
  });
}

N64Checksum UpdateChecksum(std::span<std::uint8_t> bigEndianImage) {
  const N64Checksum checksum = ComputeN64Checksum(bigEndianImage);
  if (checksum.Computed()) {
    WriteN64Checksum(bigEndianImage, checksum.computedCrc1, checksum.computedCrc2);
  }
  // Computed before the new pair went in, so Matches still tells whether the old one was right.
  return checksum;
}

}  // namespace pimbrook
