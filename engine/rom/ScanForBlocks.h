#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "base/StopRequest.h"
#include "formats/BlockFormat.h"
#include "platform/InputFile.h"
#include "rom/ByteOrder.h"

namespace pimbrook {

// A block signature found at a multiple of 4.
struct FoundBlock {
  std::uint64_t offset = 0;
  BlockFormat format = BlockFormat::kYay0;
  bool operator==(const FoundBlock&) const = default;
};

// The blocks found, in ascending order of offset.
using BlockTable = std::vector<FoundBlock>;

// The formats a scan looks for.
class FormatSet {
 public:
  FormatSet(std::initializer_list<BlockFormat> formats) {
    for (BlockFormat format : formats) bits_ |= Bit(format);
  }
  static FormatSet All() { return {BlockFormat::kYay0, BlockFormat::kMio0, BlockFormat::kYaz0}; }
  bool Contains(BlockFormat format) const { return (bits_ & Bit(format)) != 0; }
  void Add(BlockFormat format) { bits_ |= Bit(format); }

 private:
  static unsigned Bit(BlockFormat format) { return 1u << static_cast<unsigned>(format); }
  unsigned bits_ = 0;
};

// Called at each signature, in ascending order, as soon as it is found.
using OnSignature = std::function<void(const FoundBlock&)>;

// Finds every signature of the chosen formats at a multiple of 4. A ROM whose length is not a
// multiple of 4 ends with "Read beyond end of file" after every match was reported.
BlockTable ScanForBlocks(std::span<const std::uint8_t> rom, FormatSet formats,
                         const OnSignature& onSignature = {});
// Shown each piece of the ROM the scan read, in big-endian order, after the scan looked at it.
using OnPiece = std::function<void(std::span<const std::uint8_t>)>;

// The same over the file, read piece by piece and put into big-endian order as it is read.
// Stops between pieces when `stop` is asked.
BlockTable ScanForBlocks(const InputFile& rom, RomByteOrder order, FormatSet formats,
                         const OnSignature& onSignature = {}, const OnPiece& onPiece = {},
                         const StopRequest* stop = nullptr);

}  // namespace pimbrook
