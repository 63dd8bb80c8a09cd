#include "formats/lz/BoundedDecode.h"

#include <algorithm>
#include <cstring>

namespace pimbrook {
namespace {

// Large enough that reads are few, small enough that three streams cost little.
constexpr std::size_t kPieceSize = std::size_t{64} << 10;
// The output handed on at a time, and the part of it kept for back-references.
constexpr std::size_t kOutputPiece = std::size_t{1} << 20;
constexpr std::size_t kKept = 4096;

}  // namespace

void MemorySlice::Read(std::uint64_t at, std::span<std::uint8_t> into) const {
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
}

SliceCursor::SliceCursor(const BlockSlice& slice, std::uint64_t begin, std::uint64_t end)
    : slice_(slice), begin_(begin), end_(end), at_(begin), pieceStart_(begin), pieceEnd_(begin) {}

// Pieces start at a multiple of 4, where a slice may be read.
void SliceCursor::Load() {
  pieceStart_ = at_ & ~std::uint64_t{3};
  const auto size =
      static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, end_ - pieceStart_));
  piece_.resize(size);
  slice_.Read(pieceStart_, piece_);
  pieceEnd_ = pieceStart_ + size;
}

BoundedOutput::BoundedOutput(ByteSink& sink)
    : sink_(sink), bytes_(kKept + kOutputPiece + kCopyOvershoot) {}

void BoundedOutput::Copy(std::size_t distance, std::size_t length) {
  MakeRoom(length);
  CopyMatch(bytes_.data() + fill_, distance, length);
  fill_ += length;
  produced_ += length;
}

void BoundedOutput::Flush() {
  sink_.Put({bytes_.data() + sent_, fill_ - sent_});
  const std::size_t kept = std::min(fill_, kKept);
  std::memmove(bytes_.data(), bytes_.data() + fill_ - kept, kept);
  fill_ = sent_ = kept;
}

void BoundedOutput::Finish() {
  sink_.Put({bytes_.data() + sent_, fill_ - sent_});
  sent_ = fill_;
}

std::span<const std::uint8_t> ReadHeader(const BlockSlice& slice, std::uint8_t (&header)[16]) {
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(slice.Size(), 16));
  slice.Read(0, {header, size});
  return {header, size};
}

}  // namespace pimbrook
