// Packing 1,000 edited blocks into a 32 MiB ROM, on one encoder thread and on two, and the run's
// peak memory. Each block was stored as literals only, so every edit fits its slot, and each edit
// flips one byte of pixel data, so every block is encoded anew.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "BenchSupport.h"
#include "base/BigEndian.h"
#include "base/BlockFileName.h"
#include "runs/PackBlocks.h"

namespace pimbrook::bench {
namespace {

// The image's size, which each block's slot is cut from: 33,554,432 / 1000 rounded down to a
// multiple of 4 gives a stride of 33,552 bytes.
constexpr std::size_t kRomSize = 32u << 20;
constexpr std::size_t kBlocks = 1000;
constexpr std::size_t kBlockData = 24 * 1024;

Bytes LiteralBlock(const std::uint8_t* data, std::size_t size) {
  // One flag bit per byte of data, rounded up to whole 32-bit words: 33 bytes need 8 bytes of
  // mask, and 24,576 bytes need 3,072.
  const std::size_t maskBytes = (size + 31) / 32 * 4;
  // Filling with 0xFF sets every flag, which marks a literal. The 16 header bytes are all
  // overwritten below.
  Bytes block(16 + maskBytes, 0xFF);
  std::memcpy(block.data(), "Yay0", 4);
  StoreBig32(&block[4], static_cast<std::uint32_t>(size));
  StoreBig32(&block[8], static_cast<std::uint32_t>(16 + maskBytes));
  // Both stream offsets are the same because a block without references has an empty link stream.
  StoreBig32(&block[12], static_cast<std::uint32_t>(16 + maskBytes));
  block.insert(block.end(), data, data + size);
  return block;
}

struct Setup {
  ScratchDir dir;
  std::filesystem::path rom, files;
};

const Setup* GetSetup() {
  // Built on the first call and kept for the later ones. A missing fixture leaves it null, which
  // callers must test.
  static std::unique_ptr<Setup> setup = []() -> std::unique_ptr<Setup> {
    const auto pixels = LoadFixture("dirt.png.bin");
    if (!pixels) return nullptr;
    auto s = std::make_unique<Setup>();
    s->rom = s->dir.Path() / "rom.z64";
    s->files = s->dir.Path() / "files";
    std::filesystem::create_directory(s->files);
    Bytes rom(0x1000, 0);
    const std::size_t stride = kRomSize / kBlocks & ~std::size_t{3};
    for (std::size_t i = 0; i < kBlocks; ++i) {
      const std::size_t offset = 0x1000 + i * stride;
      // The start varies with the block, and the modulus keeps the whole window inside the
      // fixture, which must therefore be longer than kBlockData.
      const std::uint8_t* data = pixels->data() + (i * 4099) % (pixels->size() - kBlockData);
      const Bytes block = LiteralBlock(data, kBlockData);
      // Zeros fill the gap up to the slot. A block takes 16 + 3,072 + 24,576 = 27,664 bytes, less
      // than the stride, so this never cuts into the one before.
      rom.resize(offset, 0);
      rom.insert(rom.end(), block.begin(), block.end());
      Bytes edited(data, data + kBlockData);
      // XOR with a non-zero value always changes the byte.
      edited[i % kBlockData] ^= 0x5A;
      WriteWhole(s->files / BlockFileName(offset), edited);
    }
    rom.resize(kRomSize, 0);
    WriteWhole(s->rom, rom);
    return s;
  }();
  return setup.get();
}

PackOptions Options(const Setup& s, unsigned threads) {
  PackOptions options;
  options.folder = s.files;
  options.output = s.dir.Path() / "out.z64";
  options.threads = threads;
  return options;
}

// The run's own peak, measured in a child so that the benchmark's memory does not count.
double PeakMiB(const Setup& s) {
  const pid_t child = ::fork();
  if (child == 0) {
    PackBlocks(s.rom, Options(s, 0));
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_PackThousandBlocks(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("Yay0 fixture folder absent");
  const auto threads = static_cast<unsigned>(state.range(0));
  std::size_t replaced = 0;
  for (auto _ : state) {
    // Reset for each run, or a second iteration would end at 2000 and fail the check below.
    replaced = 0;
    for (const PackedBlock& block : PackBlocks(s->rom, Options(*s, threads)).blocks) {
      replaced += block.status == PackedBlock::Status::kReplaced ? 1 : 0;
    }
  }
  if (replaced != kBlocks) state.SkipWithError("not every block was replaced");
  state.counters["threads"] = threads;
  state.counters["rom_MiB"] = static_cast<double>(kRomSize >> 20);
  // Runs after the timed loop, so the extra child run does not count towards the time. The limit
  // comes to 32 + 64 = 96 MiB.
  if (threads == 2) {
    state.counters["peak_rss_MiB"] = PeakMiB(*s);
    state.counters["peak_limit_MiB"] = static_cast<double>(kRomSize >> 20) + 64;
  }
}

// Wall time is used because the CPU time measured by default leaves out work done on other
// threads.
BENCHMARK(BM_PackThousandBlocks)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pimbrook::bench
