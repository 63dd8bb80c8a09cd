#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/BigEndian.h"
#include "formats/lz/MatchCopy.h"

// The decode of a block too large to hold: its input is read, and its output handed on, in
// pieces of bounded size, so that memory does not follow what a header claims. It is a plain
// token walk with the very checks of the in-memory decoders, in their order; only the blocks that
// no console could hold take it, so its speed matters less than its bound.
namespace pimbrook {

// Up to these sizes a block is decoded whole in memory, on the fast path: no console with 8 MiB
// of memory unpacks more, and the slice covers the reach of any such block in every format.
inline constexpr std::uint64_t kInMemoryOutput = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kInMemorySlice = std::uint64_t{24} << 20;

// The decompressed size that the block whose header `header` starts with claims, which every
// format keeps at byte 4; 0 for a header too short to tell or a size below 0.
inline std::uint64_t ClaimedOutput(std::span<const std::uint8_t> header) {
  if (header.size() < 8) return 0;
  const auto size = static_cast<std::int32_t>(LoadBig32(header.data() + 4));
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Whether the block whose header `header` starts with claims more output than is decoded whole.
inline bool ClaimsLargeOutput(std::span<const std::uint8_t> header) {
  return ClaimedOutput(header) > kInMemoryOutput;
}

// Whether the block, in a slice of `sliceSize` bytes, is to be decoded in pieces.
inline bool IsLargeBlock(std::span<const std::uint8_t> header, std::uint64_t sliceSize) {
  return sliceSize > kInMemorySlice || ClaimsLargeOutput(header);
}

// A block's slice, from its signature on, in big-endian order, read piece by piece.
class BlockSlice {
 public:
  virtual ~BlockSlice() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills `into` from byte `at` on, a multiple of 4; `into` ends within the slice.
  virtual void Read(std::uint64_t at, std::span<std::uint8_t> into) const = 0;
};

// A slice already in memory.
class MemorySlice : public BlockSlice {
 public:
  explicit MemorySlice(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void Read(std::uint64_t at, std::span<std::uint8_t> into) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Where decoded bytes go, in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Put(std::span<const std::uint8_t> bytes) = 0;
};

struct BlockExtent {
  std::uint64_t decompressedSize = 0;
  std::uint64_t compressedSize = 0;  // from the signature to the last byte the decode used
};

// Reads the bytes from `begin` to `end` of a slice in order, a piece at a time.
class SliceCursor {
 public:
  SliceCursor(const BlockSlice& slice, std::uint64_t begin, std::uint64_t end);

  std::uint64_t Left() const { return end_ - at_; }
  std::uint64_t Used() const { return at_ - begin_; }
  // The next byte; there must be one left.
  std::uint8_t Next() {
    if (at_ == pieceEnd_) Load();
    return piece_[at_++ - pieceStart_];
  }

 private:
  void Load();

  const BlockSlice& slice_;
  std::uint64_t begin_, end_, at_;
  std::uint64_t pieceStart_, pieceEnd_;  // the bytes in `piece_`
  std::vector<std::uint8_t> piece_;
};

// The output of a walk that only measures: the count of bytes.
class CountedOutput {
 public:
  std::uint64_t Produced() const { return produced_; }
  void Literal(std::uint8_t) { ++produced_; }
  void Copy(std::size_t /*distance*/, std::size_t length) { produced_ += length; }

 private:
  std::uint64_t produced_ = 0;
};

// The output of a walk that decodes: the bytes go to the sink a piece at a time, and the last
// 4096, all that a back-reference can reach, stay for the tokens after.
class BoundedOutput {
 public:
  explicit BoundedOutput(ByteSink& sink);

  std::uint64_t Produced() const { return produced_; }
  void Literal(std::uint8_t byte) {
    MakeRoom(1);
    bytes_[fill_++] = byte;
    ++produced_;
  }
  // `distance` is at most the bytes produced and 4096; `length` at most 273.
  void Copy(std::size_t distance, std::size_t length);
  // Hands on the bytes not yet sent.
  void Finish();

 private:
  void MakeRoom(std::size_t length) {
    if (bytes_.size() - fill_ < length + kCopyOvershoot) Flush();
  }
  void Flush();

  ByteSink& sink_;
  std::vector<std::uint8_t> bytes_;
  std::size_t fill_ = 0, sent_ = 0;
  std::uint64_t produced_ = 0;
};

// Runs `walk` over the output that `sink` asks for: the bytes to the sink, or with no sink only
// their count. `walk(output)` returns the compressed size.
template <typename Walk>
BlockExtent WalkInto(ByteSink* sink, std::uint64_t size, Walk&& walk) {
  if (sink == nullptr) {
    CountedOutput counted;
    return {size, walk(counted)};
  }
  BoundedOutput out(*sink);
  const std::uint64_t used = walk(out);
  out.Finish();
  return {size, used};
}

// The first 16 bytes of the slice, or all of a shorter one.
std::span<const std::uint8_t> ReadHeader(const BlockSlice& slice, std::uint8_t (&header)[16]);

}  // namespace pimbrook
