// Signature scan over a 64 MiB image in memory, against memchr looking for an absent byte.
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchSupport.h"
#include "rom/ScanForBlocks.h"

namespace pimbrook::bench {
namespace {

constexpr std::size_t kImageSize = 64u << 20;

// Pseudo-random bytes with no 0x00 (memchr's target), and 16 aligned signatures.
const Bytes& Image() {
  static const Bytes image = [] {
    Bytes bytes(kImageSize);
    std::uint32_t state = 1;
    for (auto& b : bytes) {
      state = state * 1664525 + 1013904223;
      b = static_cast<std::uint8_t>(1 + (state >> 24) % 255);
    }
    for (std::size_t i = 1; i <= 16; ++i)
      std::memcpy(&bytes[i * (kImageSize / 17) & ~3u], "Yay0", 4);
    return bytes;
  }();
  return image;
}

void BM_MemchrAbsentByte(benchmark::State& state) {
  const Bytes& image = Image();
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(image.data(), 0, image.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void BM_ScanForBlocks(benchmark::State& state) {
  const Bytes& image = Image();
  std::size_t found = 0;
  for (auto _ : state) found = ScanForBlocks(image, {BlockFormat::kYay0}).size();
  if (found != 16) state.SkipWithError("the scan missed a signature");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

// The three formats in one pass: three comparisons a unit instead of one.
void BM_ScanForBlocksAllFormats(benchmark::State& state) {
  const Bytes& image = Image();
  std::size_t found = 0;
  for (auto _ : state) found = ScanForBlocks(image, FormatSet::All()).size();
  if (found != 16) state.SkipWithError("the scan missed a signature");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

BENCHMARK(BM_MemchrAbsentByte)->MinTime(1.0);
BENCHMARK(BM_ScanForBlocksAllFormats)->MinTime(1.0);
BENCHMARK(BM_ScanForBlocks)->MinTime(1.0);

}  // namespace
}  // namespace pimbrook::bench
