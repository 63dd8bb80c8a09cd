/*
 * Reads blocks out of a ROM file and hands them to the decoders in big-endian order. A decode
 * first reads the block's head, works out from it how far the block can reach, and then either
 * decodes the slice from the caller's buffer or, for a large block, lets the decoder pull pieces
 * through FileSlice. Failures are sorted on the way out: the decoder's own are given the ROM's
 * path and the block, while those of reading or of the sink pass without the block's name.
 */
#include "rom/BlockSource.h"

#include <algorithm>

#include "base/RunError.h"

namespace pimbrook {
namespace {

RomByteOrder ReadByteOrder(const InputFile& file) {
  std::uint8_t first[4];
  // The span is as long as the read was, so a file shorter than four bytes offers only the bytes
  // it has.
  return DetectByteOrder({first, file.ReadAt(0, first)});
}

}  // namespace

// The order is read through file_, so file_ must stay declared before order_: members are
// initialised in order of declaration.
BlockSource::BlockSource(const std::filesystem::path& romPath)
    : file_(romPath), order_(ReadByteOrder(file_)) {}

BlockSource::BlockSource(std::span<const std::uint8_t> rom, std::filesystem::path name)
    : file_(rom, std::move(name)), order_(ReadByteOrder(file_)) {}

BlockTable BlockSource::Scan(FormatSet formats, const OnSignature& onSignature,
                             const OnPiece& onPiece) const {
  try {
    return ScanForBlocks(file_, order_, formats, onSignature, onPiece, stop_);
  } catch (RunError& error) {
    throw error.About(file_.Path());
  }
}

// Whole 4-byte units are read, from an offset that is a multiple of 4, so that the order
// conversion matches that of the whole image. Most blocks are small, so a first read takes as much
// as most need along with the header; only a block that reaches further is read again.
std::span<const std::uint8_t> BlockSource::ReadHead(const FoundBlock& block,
                                                    ByteBuffer& slice) const {
  StopIfAsked(stop_);  // every decode starts here: one look per block
  constexpr std::uint64_t kFirstRead = 4096;
  // The block must start within the ROM, as the subtraction is unsigned and would wrap. Near the
  // end of the ROM the read shrinks to what is left.
  slice.ResizeDiscarding(static_cast<std::size_t>(std::min(kFirstRead, Size() - block.offset)));
  std::span<std::uint8_t> bytes{slice.Data(), file_.ReadAt(block.offset, slice.View())};
  ConvertToBigEndian(bytes, order_);
  return bytes;
}

std::uint64_t BlockSource::SliceSize(const FoundBlock& block,
                                     std::span<const std::uint8_t> head) const {
  // The reach is rounded up to whole 4-byte units and then cut at the end of the ROM: a reach of
  // 4097 gives 4100, or 4098 if only 4098 bytes remain.
  return std::min((BlockReach(block.format, head) + 3) & ~std::uint64_t{3}, Size() - block.offset);
}

std::span<const std::uint8_t> BlockSource::ReadRest(const FoundBlock& block,
                                                    std::span<const std::uint8_t> head,
                                                    std::uint64_t size, ByteBuffer& slice) const {
  // A small block is already in the head, which is cut to its size. Otherwise the block is read
  // again from its start into the same buffer, so `head`, which points there, must not be used
  // afterwards: a slice of 5000 bytes replaces a head of 4096.
  if (size <= head.size()) return head.first(static_cast<std::size_t>(size));
  slice.ResizeDiscarding(static_cast<std::size_t>(size));
  std::span<std::uint8_t> bytes{slice.Data(), file_.ReadAt(block.offset, slice.View())};
  ConvertToBigEndian(bytes, order_);
  return bytes;
}

// The result points into `slice`, so it holds only until that buffer is next resized or filled.
std::span<const std::uint8_t> BlockSource::ReadSlice(const FoundBlock& block,
                                                     ByteBuffer& slice) const {
  const std::span<const std::uint8_t> head = ReadHead(block, slice);
  return ReadRest(block, head, SliceSize(block, head), slice);
}

DecodedBlock BlockSource::Decode(const FoundBlock& block, ByteBuffer& slice,
                                 ByteBuffer& out) const {
  return DecodeSlice(block, ReadSlice(block, slice), out);
}

BlockExtent BlockSource::DecodeInto(const FoundBlock& block, ByteBuffer& slice, ByteBuffer& out,
                                    ByteSink* sink) const {
  if (const std::optional<DecodedBlock> decoded = DecodeHeld(block, slice, out)) {
    // The sink is called outside the decoder's try block, so its failure leaves here as it was
    // thrown, with no block named.
    if (sink != nullptr) sink->Put(decoded->bytes);
    return {decoded->bytes.size(), decoded->compressedSize};
  }
  // DecodeHeld gives nothing back for a large block, not even its size, so the head is read again
  // to work it out.
  return DecodeBounded(block, SliceSize(block, ReadHead(block, slice)), sink);
}

std::optional<DecodedBlock> BlockSource::DecodeHeld(const FoundBlock& block, ByteBuffer& slice,
                                                    ByteBuffer& out, const LendRoom& lend) const {
  const std::span<const std::uint8_t> head = ReadHead(block, slice);
  const std::uint64_t size = SliceSize(block, head);
  if (IsLargeBlock(head, size)) return std::nullopt;
  // Room is lent only once the block is known to be held whole, and before the decode writes to
  // `out`. The claimed size comes from the header, not from a finished decode.
  if (lend) lend(ClaimedOutput(head), out);
  return DecodeSlice(block, ReadRest(block, head, size, slice), out);
}

namespace {

// A failure of reading the ROM or of the sink, carried past the decoder's own failures.
struct NotTheBlocksFault {
  // The error is a member and not a base class, so a handler for RunError does not catch this
  // wrapper.
  RunError error;
};

// The block's slice read from the ROM as the decode asks for it.
class FileSlice : public BlockSlice {
 public:
  FileSlice(const InputFile& file, RomByteOrder order, std::uint64_t offset, std::uint64_t size,
            const StopRequest* stop)
      : file_(file), order_(order), offset_(offset), size_(size), stop_(stop) {}
  std::uint64_t Size() const override { return size_; }
  // `at` counts from the block's start, not the ROM's. A short read is a failure here, since the
  // decoder expects `into` to be filled.
  void Read(std::uint64_t at, std::span<std::uint8_t> into) const override {
    try {
      StopIfAsked(stop_);  // a large block is read in pieces
      if (file_.ReadAt(offset_ + at, into) != into.size()) {
        throw RunError(Fault::kReadBeyondEnd).About(file_.Path());
      }
    } catch (const RunError& error) {
      throw NotTheBlocksFault{error};
    }
    // Each piece is converted on its own, so pieces have to start on the same 4-byte units as the
    // whole image for the bytes to come out alike.
    ConvertToBigEndian(into, order_);
  }

 private:
  const InputFile& file_;
  RomByteOrder order_;
  std::uint64_t offset_, size_;
  const StopRequest* stop_;
};

// Wraps what the caller's sink throws, so that a failure to write is not taken for a damaged block
// while the decoder is running.
class SinkFaults : public ByteSink {
 public:
  explicit SinkFaults(ByteSink& sink) : sink_(sink) {}
  void Put(std::span<const std::uint8_t> bytes) override {
    try {
      sink_.Put(bytes);
    } catch (const RunError& error) {
      throw NotTheBlocksFault{error};
    }
  }

 private:
  ByteSink& sink_;
};

}  // namespace

BlockExtent BlockSource::DecodeBounded(const FoundBlock& block, std::uint64_t size,
                                       ByteSink* sink) const {
  const FileSlice slice(file_, order_, block.offset, size, stop_);
  // With no sink this stays empty and the decoder is given a null pointer, which asks for the
  // sizes alone.
  std::optional<SinkFaults> faults;
  if (sink != nullptr) faults.emplace(*sink);
  try {
    return DecodeBlockBounded(block.format, slice, block.offset, faults ? &*faults : nullptr);
  } catch (const NotTheBlocksFault& fault) {
    // Unwrapped here, the reading or sink error goes on as it was, without the block's name.
    throw fault.error;
  } catch (const RunError& error) {
    throw AsBlockFault(error, block);
  }
}

// The bytes are already in memory and no sink takes part, so a RunError from this call needs no
// sorting: it is put down to the block.
DecodedBlock BlockSource::DecodeSlice(const FoundBlock& block, std::span<const std::uint8_t> bytes,
                                      ByteBuffer& out) const {
  try {
    return DecodeBlockSlice(block.format, bytes, block.offset, out);
  } catch (const RunError& error) {
    throw AsBlockFault(error, block);
  }
}

RunError BlockSource::AsBlockFault(const RunError& error, const FoundBlock& block) const {
  // The caught error is const, so the path and block are added to a copy.
  RunError named = error;
  named.About(file_.Path()).InBlock(FormatName(block.format), block.offset);
  return named;
}

}  // namespace pimbrook
