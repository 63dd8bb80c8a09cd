#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "base/ByteBuffer.h"
#include "base/RunError.h"
#include "base/StopRequest.h"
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

  // Every run over the source stops when `stop` is asked (see StopRequest); none by default.
  void StopWhenAsked(const StopRequest* stop) noexcept { stop_ = stop; }
  const StopRequest* Stop() const noexcept { return stop_; }

  BlockTable Scan(FormatSet formats, const OnSignature& onSignature = {},
                  const OnPiece& onPiece = {}) const;

  // The block's slice: its bytes from its signature as far as it can reach, in big-endian order.
  std::span<const std::uint8_t> ReadSlice(const FoundBlock& block, ByteBuffer& slice) const;

  // Decodes the block into `out`. A failure names the ROM and the block.
  DecodedBlock Decode(const FoundBlock& block, ByteBuffer& slice, ByteBuffer& out) const;

  // Decodes the block and hands its bytes to `sink`, or with no sink only finds its sizes. A block
  // that IsLargeBlock finds too large to hold is read and decoded in pieces; any other is decoded
  // as Decode does it, then handed on whole. Failures as Decode's, but those of reading the ROM and
  // of the sink name no block.
  BlockExtent DecodeInto(const FoundBlock& block, ByteBuffer& slice, ByteBuffer& out,
                         ByteSink* sink) const;
  // What may lend `out` room for a block's output before its decode, given the size its header
  // claims.
  using LendRoom = std::function<void(std::uint64_t claimed, ByteBuffer& out)>;
  // The whole decode of DecodeInto for a block it holds whole, into `out`; nothing for a block
  // that DecodeInto decodes in pieces. Failures as DecodeInto's.
  std::optional<DecodedBlock> DecodeHeld(const FoundBlock& block, ByteBuffer& slice,
                                         ByteBuffer& out, const LendRoom& lend = {}) const;

 private:
  std::span<const std::uint8_t> ReadHead(const FoundBlock& block, ByteBuffer& slice) const;
  std::uint64_t SliceSize(const FoundBlock& block, std::span<const std::uint8_t> head) const;
  std::span<const std::uint8_t> ReadRest(const FoundBlock& block,
                                         std::span<const std::uint8_t> head, std::uint64_t size,
                                         ByteBuffer& slice) const;
  DecodedBlock DecodeSlice(const FoundBlock& block, std::span<const std::uint8_t> bytes,
                           ByteBuffer& out) const;
  BlockExtent DecodeBounded(const FoundBlock& block, std::uint64_t size, ByteSink* sink) const;
  // The decoder's failure as the block's, naming the ROM.
  RunError AsBlockFault(const RunError& error, const FoundBlock& block) const;

  InputFile file_;
  RomByteOrder order_;
  const StopRequest* stop_ = nullptr;
};

}  // namespace pimbrook
