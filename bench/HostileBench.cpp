// Peak memory when headers lie: a block that claims 0x7FFFFFFF bytes must be refused without
// touching gigabytes. Counters give the process's peak resident size before and after each
// benchmark; the honest 64 MiB block at the end shows that the counter does move.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "formats/BlockFormat.h"
#include "runs/ExtractAllBlocks.h"

namespace pimbrook {
namespace {

using Bytes = std::vector<std::uint8_t>;

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void PutBig32(Bytes& to, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    to.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes Block(std::uint32_t size, std::size_t maskBytes, std::size_t linkBytes) {
  Bytes block{'Y', 'a', 'y', '0'};
  PutBig32(block, size);
  PutBig32(block, static_cast<std::uint32_t>(16 + maskBytes));
  PutBig32(block, static_cast<std::uint32_t>(16 + maskBytes + linkBytes));
  return block;
}

// Size 0x7FFFFFFF over one literal flag and one literal byte.
Bytes LyingHeader() {
  Bytes block = Block(0x7FFFFFFF, 4, 0);
  block.insert(block.end(), {0x80, 0, 0, 0, 0x41});
  return block;
}

// Streams long enough that 0x7FFFFFFF bytes could come out of them, so the size is believed and
// the buffer is reserved; the first token is a reference to nothing and ends the decode.
Bytes BelievableLyingHeader() {
  const std::size_t maskBytes = 983'281, linkBytes = 15'732'482;
  Bytes block = Block(0x7FFFFFFF, maskBytes, linkBytes);
  block.resize(block.size() + maskBytes + linkBytes, 0);
  return block;
}

// One literal, then copies of 273 bytes from one back: 64 MiB of output.
Bytes Honest64MiB() {
  constexpr std::size_t kSize = std::size_t{64} << 20;
  const std::size_t copies = (kSize - 1 + 272) / 273;
  const std::size_t maskBytes = (1 + copies + 7) / 8;
  Bytes block = Block(kSize, maskBytes, 2 * copies);
  block.push_back(0x80);
  block.resize(block.size() + maskBytes - 1, 0x00);
  block.resize(block.size() + 2 * copies, 0x00);  // distance 1, length from the chunk stream
  block.push_back(0x41);
  block.resize(block.size() + copies, 0xFF);  // 0xFF + 18 = 273
  return block;
}

// The framework calls each benchmark more than once; `before` is the peak at its first call.
void Decode(benchmark::State& state, const Bytes& rom, bool expectError, double before) {
  ByteBuffer out;
  for (auto _ : state) {
    bool failed = false;
    try {
      benchmark::DoNotOptimize(DecodeBlockAt(BlockFormat::kYay0, rom, 0, out).bytes.data());
    } catch (const RunError&) {
      failed = true;
    }
    if (failed != expectError) {
      state.SkipWithError(failed ? "the block was refused" : "the lie was believed");
      break;
    }
  }
  state.counters["peak_rss_before_MiB"] = before;
  state.counters["peak_rss_after_MiB"] = PeakResidentMiB();
}

void BM_DecodeLyingHeader(benchmark::State& state) {
  const Bytes rom = LyingHeader();
  static const double before = PeakResidentMiB();
  Decode(state, rom, true, before);
}

void BM_DecodeBelievableLyingHeader(benchmark::State& state) {
  const Bytes rom = BelievableLyingHeader();
  static const double before = PeakResidentMiB();
  Decode(state, rom, true, before);
}

void BM_DecodeHonest64MiB(benchmark::State& state) {
  const Bytes rom = Honest64MiB();
  static const double before = PeakResidentMiB();
  Decode(state, rom, false, before);
}

// The whole run over a 64-byte ROM holding the lying header.
void BM_ExtractLyingHeader(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pimbrook-hostile-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Bytes rom(16, 0);
  const Bytes block = LyingHeader();
  rom.insert(rom.end(), block.begin(), block.end());
  rom.resize(64, 0);
  std::ofstream(folder / "rom", std::ios::binary)
      .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  static const double before = PeakResidentMiB();
  for (auto _ : state) {
    try {
      ExtractAllBlocks(folder / "rom", {.outputFolder = folder});
      state.SkipWithError("the lie was believed");
      break;
    } catch (const RunError&) {
    }
  }
  state.counters["peak_rss_before_MiB"] = before;
  state.counters["peak_rss_after_MiB"] = PeakResidentMiB();
  std::filesystem::remove_all(folder);
}

// Registered in this order so that each peak is read before a later benchmark raises it.
BENCHMARK(BM_DecodeLyingHeader);
BENCHMARK(BM_ExtractLyingHeader);
BENCHMARK(BM_DecodeBelievableLyingHeader);
BENCHMARK(BM_DecodeHonest64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pimbrook
