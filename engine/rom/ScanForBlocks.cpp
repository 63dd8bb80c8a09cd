#include "rom/ScanForBlocks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/ByteBuffer.h"
#include "base/RunError.h"

namespace pimbrook {
namespace {

// "Yay0" as one native 4-byte load.
constexpr std::uint32_t kSignature =
    std::endian::native == std::endian::little ? 0x30796159 : 0x59617930;
constexpr std::size_t kStride = 128;

inline std::uint32_t LoadUnit(const std::uint8_t* at) {
  std::uint32_t unit;
  std::memcpy(&unit, at, sizeof unit);
  return unit;
}

// Most strides hold no signature. These skip them, returning the first stride from `at` on that
// may hold one, or `end`; `end - at` is a multiple of the stride.
std::size_t SkipEmptyStridesPortable(const std::uint8_t* data, std::size_t at, std::size_t end) {
  for (; at < end; at += kStride) {
    std::uint32_t hits = 0;
    for (std::size_t i = 0; i < kStride; i += 4) hits |= LoadUnit(data + at + i) == kSignature;
    if (hits != 0) break;
  }
  return at;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline __m256i UnitsEqual(const std::uint8_t* at,
                                                          __m256i signature) {
  return _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), signature);
}

__attribute__((target("avx2"))) std::size_t SkipEmptyStridesAvx2(const std::uint8_t* data,
                                                                 std::size_t at, std::size_t end) {
  const __m256i signature = _mm256_set1_epi32(static_cast<int>(kSignature));
  for (; at < end; at += kStride) {
    const std::uint8_t* p = data + at;
    const __m256i hits = _mm256_or_si256(
        _mm256_or_si256(UnitsEqual(p, signature), UnitsEqual(p + 32, signature)),
        _mm256_or_si256(UnitsEqual(p + 64, signature), UnitsEqual(p + 96, signature)));
    if (!_mm256_testz_si256(hits, hits)) break;
  }
  return at;
}

using StrideSkipper = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t);
StrideSkipper ChooseStrideSkipper() {
  return __builtin_cpu_supports("avx2") ? SkipEmptyStridesAvx2 : SkipEmptyStridesPortable;
}
#else
using StrideSkipper = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t);
StrideSkipper ChooseStrideSkipper() {
  return SkipEmptyStridesPortable;
}
#endif

// Calls onMatch(offset) for every signature at a multiple of 4, in ascending order.
template <typename OnMatch>
void ForEachSignature(std::span<const std::uint8_t> rom, OnMatch&& onMatch) {
  static const StrideSkipper skipEmptyStrides = ChooseStrideSkipper();
  const std::uint8_t* data = rom.data();
  const std::size_t units = rom.size() & ~std::size_t{3};
  const std::size_t strides = units - units % kStride;
  std::size_t at = 0;
  while ((at = skipEmptyStrides(data, at, strides)) < strides) {
    for (std::size_t i = at; i < at + kStride; i += 4) {
      if (LoadUnit(data + i) == kSignature) onMatch(i);
    }
    at += kStride;
  }
  for (; at < units; at += 4) {
    if (LoadUnit(data + at) == kSignature) onMatch(at);
  }
}

// Records each match and reports it: repaint the old text, then set the bytes checked so far.
class MatchReporter {
 public:
  MatchReporter(std::uint64_t romSize, StatusSink& sink)
      : ofSize_(" from " + std::to_string(romSize) + " bytes checked"), sink_(sink) {}

  void operator()(std::uint64_t offset) {
    table.push_back(offset);
    sink_.RepaintStatus();
    sink_.SetStatus(std::to_string(offset + 4) + ofSize_);
  }

  BlockTable table;

 private:
  std::string ofSize_;
  StatusSink& sink_;
};

// Large enough to make reads cheap, small enough to stay in cache and be reused.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

}  // namespace

BlockTable ScanForBlocks(std::span<const std::uint8_t> rom, StatusSink& sink) {
  MatchReporter report(rom.size(), sink);
  ForEachSignature(rom, report);
  if (rom.size() % 4 != 0) throw RunError(kReadBeyondEndOfFile);
  return std::move(report.table);
}

BlockTable ScanForBlocks(const RomFile& rom, RomByteOrder order, StatusSink& sink) {
  MatchReporter report(rom.Size(), sink);
  ByteBuffer piece;
  piece.Resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, rom.Size())));
  bool complete = true;
  for (std::uint64_t base = 0; base < rom.Size() && complete; base += kPieceSize) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, rom.Size() - base));
    const std::size_t got = rom.ReadAt(base, {piece.Data(), wanted});
    std::span<std::uint8_t> bytes{piece.Data(), got};
    ConvertToBigEndian(bytes, order);
    ForEachSignature(bytes, [&](std::size_t at) { report(base + at); });
    complete = got == wanted;
  }
  if (!complete || rom.Size() % 4 != 0) throw RunError(kReadBeyondEndOfFile, rom.Path());
  return std::move(report.table);
}

BlockTable FindBlockOffsets(std::span<const std::uint8_t> rom) {
  BlockTable table;
  ForEachSignature(rom, [&](std::size_t offset) { table.push_back(offset); });
  return table;
}

}  // namespace pimbrook
