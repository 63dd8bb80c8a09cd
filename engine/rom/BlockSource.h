#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/ByteBuffer.h"
#include "formats/BlockFormat.h"
#include "platform/InputFile.h"
#include "rom/ByteOrder.h"
#include "rom/ScanForBlocks.h"

namespace pimbrook {

// A ROM seen as its blocks, in big-endian order whatever order its file is in. The file is read in
// pieces: the scan streams it, and each block is read only as far as its header lets it reach, so
// memory follows the largest block, not the ROM. Every run over a ROM reads it through this.
class BlockSource {
 public:
  explicit BlockSource(const std::filesystem::path& romPath);
  // A ROM already in memory, held by the caller; `name` stands for it in errors.
  BlockSource(std::span<const std::uint8_t> rom, std::filesystem::path name);

  const InputFile& File() const noexcept { return file_; }
  RomByteOrder Order() const noexcept { return order_; }
  std::uint64_t Size() const noexcept { return file_.Size(); }

  BlockTable Scan(FormatSet formats, const OnSignature& onSignature = {}) const;

  // The block's slice: its bytes from its signature as far as it can reach, in big-endian order.
  std::span<const std::uint8_t> ReadSlice(const FoundBlock& block, ByteBuffer& slice) const;

  // Decodes the block into `out`. A failure names the ROM and the block; its kind is a corrupt
  // block unless memory ran out.
  DecodedBlock Decode(const FoundBlock& block, ByteBuffer& slice, ByteBuffer& out) const;

 private:
  InputFile file_;
  RomByteOrder order_;
};

}  // namespace pimbrook
