/*
 * Finds 4-byte format signatures at word-aligned offsets and lists them in ascending order.
 * ForEachSignature lets a skipper, AVX2 where the processor has it, pass over 128-byte strides
 * without a hit, then tests each unit of the stride it stopped at. Both ScanForBlocks overloads
 * use it; the file one reads up to 1 MiB at a time into one reused buffer and converts each piece
 * before scanning. Errors about the ROM's length are thrown after the matches have been reported.
 */
#include "rom/ScanForBlocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/ByteBuffer.h"
#include "base/CpuFeatures.h"
#include "base/RunError.h"

namespace pimbrook {
namespace {

// Four 32-byte vectors, or 32 units. The AVX2 skipper's four loads are written out for this size,
// so the two must change together.
constexpr std::size_t kStride = 128;

// ROM and magic are loaded alike, so equal units mean equal bytes on a host of either endianness;
// memcpy allows any alignment.
inline std::uint32_t LoadUnit(const std::uint8_t* at) {
  std::uint32_t unit;
  std::memcpy(&unit, at, sizeof unit);
  return unit;
}

// The magics of up to three formats as native 4-byte loads; unused places repeat the first, so that
// every comparison below is made unconditionally.
struct Magics {
  std::array<std::uint32_t, 3> units{};
  std::array<BlockFormat, 3> formats{};
  std::size_t count = 0;

  explicit Magics(FormatSet set) {
    for (BlockFormat format : kBlockFormats) {
      if (!set.Contains(format)) continue;
      const auto magic = FormatMagic(format);
      units[count] = LoadUnit(magic.data());
      formats[count++] = format;
    }
    // With two formats A and B the places hold A, B, A: the third comparison adds no hits.
    for (std::size_t i = count; i < units.size(); ++i) units[i] = units[0];
  }
  // The format whose magic the unit is, or -1.
  int Match(std::uint32_t unit) const {
    // Stops at count, so an empty set, whose units are all zero, matches nothing even in
    // zero-filled data.
    for (std::size_t i = 0; i < count; ++i) {
      if (unit == units[i]) return static_cast<int>(i);
    }
    return -1;
  }
};

// Most strides hold no signature. These skip them, returning the first stride from `at` on that
// may hold one, or `end`; `end - at` is a multiple of the stride. They compare with the first
// `kMagics` magics only: one format, the usual case, scans at nearly the speed of memory.
template <int kMagics>
std::size_t SkipEmptyStridesPortable(const std::uint8_t* data, std::size_t at, std::size_t end,
                                     const Magics& magics) {
  for (; at < end; at += kStride) {
    // Hits are gathered over the whole stride without branching on each unit; which unit matched
    // is left to the caller.
    std::uint32_t hits = 0;
    for (std::size_t i = 0; i < kStride; i += 4) {
      const std::uint32_t unit = LoadUnit(data + at + i);
      for (int m = 0; m < kMagics; ++m) hits |= static_cast<std::uint32_t>(unit == magics.units[m]);
    }
    if (hits != 0) break;
  }
  return at;
}

using StrideSkipper = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t, const Magics&);

#if defined(__x86_64__) && defined(__GNUC__)
template <int kMagics>
__attribute__((target("avx2"))) inline __m256i UnitsEqual(const std::uint8_t* at,
                                                          const __m256i* magics) {
  const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  __m256i equal = _mm256_cmpeq_epi32(units, magics[0]);
  for (int m = 1; m < kMagics; ++m) {
    equal = _mm256_or_si256(equal, _mm256_cmpeq_epi32(units, magics[m]));
  }
  return equal;
}

template <int kMagics>
__attribute__((target("avx2"))) std::size_t SkipEmptyStridesAvx2(const std::uint8_t* data,
                                                                 std::size_t at, std::size_t end,
                                                                 const Magics& magics) {
  __m256i wanted[kMagics];
  for (int m = 0; m < kMagics; ++m)
    wanted[m] = _mm256_set1_epi32(static_cast<int>(magics.units[m]));
  for (; at < end; at += kStride) {
    const std::uint8_t* p = data + at;
    const __m256i hits = _mm256_or_si256(
        _mm256_or_si256(UnitsEqual<kMagics>(p, wanted), UnitsEqual<kMagics>(p + 32, wanted)),
        _mm256_or_si256(UnitsEqual<kMagics>(p + 64, wanted), UnitsEqual<kMagics>(p + 96, wanted)));
    // Each equal unit is a lane of all ones, so testz is nonzero just when no unit in the stride
    // matched.
    if (!_mm256_testz_si256(hits, hits)) break;
  }
  return at;
}

StrideSkipper ChooseStrideSkipper(std::size_t magics) {
  // Asked at run time, since the AVX2 code would fault on a processor without it. Two formats take
  // the three-magic version.
  if (ProcessorFeatures().avx2) {
    return magics == 1 ? SkipEmptyStridesAvx2<1> : SkipEmptyStridesAvx2<3>;
  }
  return magics == 1 ? SkipEmptyStridesPortable<1> : SkipEmptyStridesPortable<3>;
}
#else
StrideSkipper ChooseStrideSkipper(std::size_t magics) {
  return magics == 1 ? SkipEmptyStridesPortable<1> : SkipEmptyStridesPortable<3>;
}
#endif

// Calls onMatch(offset, format) for every signature at a multiple of 4, in ascending order.
template <typename OnMatch>
void ForEachSignature(std::span<const std::uint8_t> rom, const Magics& magics, OnMatch&& onMatch) {
  const StrideSkipper skipEmptyStrides = ChooseStrideSkipper(magics.count);
  const std::uint8_t* data = rom.data();
  // For 1003 bytes, units is 1000 and strides 896: the skipper covers 0 to 895, the last loop
  // tests the units from 896 to 996, and the final 3 bytes are left out.
  const std::size_t units = rom.size() & ~std::size_t{3};
  const std::size_t strides = units - units % kStride;
  auto test = [&](std::size_t at) {
    const int found = magics.Match(LoadUnit(data + at));
    if (found >= 0) onMatch(at, magics.formats[static_cast<std::size_t>(found)]);
  };
  std::size_t at = 0;
  while ((at = skipEmptyStrides(data, at, strides, magics)) < strides) {
    for (std::size_t i = at; i < at + kStride; i += 4) test(i);
    at += kStride;
  }
  for (; at < units; at += 4) test(at);
}

RunError ShortLastUnit(std::uint64_t size) {
  return std::move(RunError(Fault::kUnalignedSize).Sizes(static_cast<std::int64_t>(size)));
}

// Large enough to make reads cheap, small enough to stay in cache and be reused.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

}  // namespace

BlockTable ScanForBlocks(std::span<const std::uint8_t> rom, FormatSet formats,
                         const OnSignature& onSignature) {
  BlockTable table;
  ForEachSignature(rom, Magics(formats), [&](std::uint64_t offset, BlockFormat format) {
    table.push_back({offset, format});
    // The reference handed over lasts until the next push_back, which may move the table.
    if (onSignature) onSignature(table.back());
  });
  if (rom.size() % 4 != 0) throw ShortLastUnit(rom.size());
  return table;
}

BlockTable ScanForBlocks(const InputFile& rom, RomByteOrder order, FormatSet formats,
                         const OnSignature& onSignature, const OnPiece& onPiece,
                         const StopRequest* stop) {
  const Magics magics(formats);
  BlockTable table;
  ByteBuffer piece;
  piece.ResizeDiscarding(static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, rom.Size())));
  bool complete = true;
  // A full piece is a multiple of 4 long, so no signature or word to convert straddles two pieces.
  for (std::uint64_t base = 0; base < rom.Size() && complete; base += kPieceSize) {
    StopIfAsked(stop);
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, rom.Size() - base));
    const std::size_t got = rom.ReadAt(base, {piece.Data(), wanted});
    std::span<std::uint8_t> bytes{piece.Data(), got};
    ConvertToBigEndian(bytes, order);
    ForEachSignature(bytes, magics, [&](std::size_t at, BlockFormat format) {
      table.push_back({base + at, format});
      if (onSignature) onSignature(table.back());
    });
    // The next read overwrites the buffer, so the callback must copy what it wants to keep.
    if (onPiece) onPiece(bytes);
    // A short read ends the loop, but the bytes it gave have been scanned and shown by now.
    complete = got == wanted;
  }
  // Tested before the length, so a ROM that is both cut short and unaligned reports the failed
  // read.
  if (!complete) throw RunError(Fault::kReadBeyondEnd).About(rom.Path());
  if (rom.Size() % 4 != 0) throw std::move(ShortLastUnit(rom.Size()).About(rom.Path()));
  return table;
}

}  // namespace pimbrook
