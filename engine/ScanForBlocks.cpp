/*
 * Finds block signatures at offsets that are multiples of 4, in ascending order. Both public
 * functions share one walk, which rejects whole 64-byte strides quickly and looks at single units
 * only in a stride with a hit. A signature is the sole test, so an offset found here may still
 * fail to decode.
 */
#include "ScanForBlocks.h"

#include <cstring>
#include <string>

#include "RunError.h"

namespace pimbrook {
namespace {

constexpr std::uint32_t kSignature = 0x30796159;  // "Yay0" as a little-endian load
constexpr std::size_t kStride = 64;

inline std::uint32_t LoadUnit(const std::uint8_t* at) {
  std::uint32_t unit;
  std::memcpy(&unit, at, sizeof unit);
  return unit;
}

// Compares whole strides at once so that the compiler can vectorise the common, match-free case.
inline bool StrideHasSignature(const std::uint8_t* at) {
  std::uint32_t hits = 0;
  for (std::size_t i = 0; i < kStride; i += 4) hits |= LoadUnit(at + i) == kSignature;
  return hits != 0;
}

template <typename OnMatch>
void ForEachSignature(std::span<const std::uint8_t> rom, OnMatch onMatch) {
  const std::uint8_t* data = rom.data();
  const std::size_t units = rom.size() & ~std::size_t{3};
  std::size_t at = 0;
  for (; at + kStride <= units; at += kStride) {
    if (!StrideHasSignature(data + at)) continue;
    for (std::size_t i = at; i < at + kStride; i += 4) {
      if (LoadUnit(data + i) == kSignature) onMatch(i);
    }
  }
  // The tail shorter than a stride: for 100 bytes, the loop above covers 0 to 63 and this one the
  // nine units from 64.
  for (; at < units; at += 4) {
    if (LoadUnit(data + at) == kSignature) onMatch(at);
  }
}

}  // namespace

BlockTable ScanForBlocks(std::span<const std::uint8_t> rom, StatusSink& sink) {
  BlockTable table;
  const std::string ofSize = " from " + std::to_string(rom.size()) + " bytes checked";
  ForEachSignature(rom, [&](std::size_t offset) {
    table.push_back(offset);
    sink.RepaintStatus();
    sink.SetStatus(std::to_string(offset + 4) + ofSize);
  });
  // Checked after the scan, so matches are still reported through the sink before the throw.
  // FindBlockOffsets ignores the odd bytes instead.
  if (rom.size() % 4 != 0) throw RunError(kReadBeyondEndOfFile);
  return table;
}

BlockTable FindBlockOffsets(std::span<const std::uint8_t> rom) {
  BlockTable table;
  ForEachSignature(rom, [&](std::size_t offset) { table.push_back(offset); });
  return table;
}

}  // namespace pimbrook
