// Packing 1,000 edited blocks into a 32 MiB ROM, on one encoder thread and on two, and the run's
// peak memory. Each block was stored as literals only, so every edit fits its slot, and each edit
// flips one byte of pixel data, so every block is encoded anew.
//
// BM_PackMoving packs a second ROM, the same but for a load command after each block, on two
// threads: once with the same 1,000 edits that fit, and once with every other one replaced by
// incompressible bytes a little longer than the block, so that 500 blocks must move past the
// ROM's end and their commands be rewritten. The two figures side by side give the cost of moves.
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
  // The ROM with a load command after each block; the folders of edits that fit, and of edits of
  // which every other one must move.
  std::filesystem::path referenced, fitting, moving;
};

constexpr std::size_t kGrown = kBlockData + 4096;

// `18 0C 00 01 start end` after the block, 16 bytes past its end.
void PutLoadCommand(Bytes& rom, std::size_t offset, std::size_t size) {
  const std::size_t at = (offset + size + 16 + 3) & ~std::size_t{3};
  const Bytes command = {0x18, 0x0C, 0x00, 0x01};
  std::memcpy(&rom[at], command.data(), command.size());
  StoreBig32(&rom[at + 4], static_cast<std::uint32_t>(offset));
  StoreBig32(&rom[at + 8], static_cast<std::uint32_t>(offset + size));
}

void MakeReferenced(Setup& s, const Bytes& plain) {
  Bytes rom = plain;
  s.referenced = s.dir.Path() / "referenced.z64";
  s.fitting = s.files;
  s.moving = s.dir.Path() / "moving";
  std::filesystem::create_directory(s.moving);
  std::uint32_t noise = 12345;
  const std::size_t stride = kRomSize / kBlocks & ~std::size_t{3};
  for (std::size_t i = 0; i < kBlocks; ++i) {
    const std::size_t offset = 0x1000 + i * stride;
    PutLoadCommand(rom, offset, 16 + (kBlockData + 31) / 32 * 4 + kBlockData);
    const std::filesystem::path name = BlockFileName(offset);
    if (i % 2 == 0) {
      std::filesystem::copy_file(s.files / name, s.moving / name);
      continue;
    }
    Bytes grown(kGrown);
    for (std::uint8_t& byte : grown)
      byte = static_cast<std::uint8_t>((noise = noise * 1103515245 + 12345) >> 16);
    WriteWhole(s.moving / name, grown);
  }
  WriteWhole(s.referenced, rom);
}

const Setup* GetSetup() {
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
      const std::uint8_t* data = pixels->data() + (i * 4099) % (pixels->size() - kBlockData);
      const Bytes block = LiteralBlock(data, kBlockData);
      rom.resize(offset, 0);
      rom.insert(rom.end(), block.begin(), block.end());
      Bytes edited(data, data + kBlockData);
      edited[i % kBlockData] ^= 0x5A;
      WriteWhole(s->files / BlockFileName(offset), edited);
    }
    rom.resize(kRomSize, 0);
    WriteWhole(s->rom, rom);
    MakeReferenced(*s, rom);
    return s;
  }();
  return setup.get();
}

PackOptions Options(const Setup& s, unsigned threads,
                    const std::filesystem::path* folder = nullptr) {
  PackOptions options;
  options.folder = folder != nullptr ? *folder : s.files;
  options.output = s.dir.Path() / "out.z64";
  options.threads = threads;
  return options;
}

// The run's own peak, measured in a child so that the benchmark's memory does not count.
double PeakMiB(const Setup& s, const std::filesystem::path& rom,
               const std::filesystem::path* folder = nullptr) {
  const pid_t child = ::fork();
  if (child == 0) {
    PackBlocks(rom, Options(s, 0, folder));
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
    replaced = 0;
    for (const PackedBlock& block : PackBlocks(s->rom, Options(*s, threads)).blocks) {
      replaced += block.status == PackedBlock::Status::kReplaced ? 1 : 0;
    }
  }
  if (replaced != kBlocks) state.SkipWithError("not every block was replaced");
  state.counters["threads"] = threads;
  state.counters["rom_MiB"] = static_cast<double>(kRomSize >> 20);
  if (threads == 2) {
    state.counters["peak_rss_MiB"] = PeakMiB(*s, s->rom);
    state.counters["peak_limit_MiB"] = static_cast<double>(kRomSize >> 20) + 64;
  }
}

// Wall time is used because the CPU time measured by default leaves out work done on other
// threads.
BENCHMARK(BM_PackThousandBlocks)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: the 1,000 edits that fit; 1: every other one must move.
void BM_PackMoving(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("Yay0 fixture folder absent");
  const bool moving = state.range(0) != 0;
  const std::filesystem::path& folder = moving ? s->moving : s->fitting;
  std::size_t moved = 0, replaced = 0;
  std::uint64_t romSize = 0;
  for (auto _ : state) {
    moved = replaced = 0;
    const PackSummary summary = PackBlocks(s->referenced, Options(*s, 2, &folder));
    for (const PackedBlock& block : summary.blocks) {
      moved += block.status == PackedBlock::Status::kMoved ? 1 : 0;
      replaced += block.status == PackedBlock::Status::kReplaced ? 1 : 0;
    }
    romSize = summary.romSize;
  }
  if (moved != (moving ? kBlocks / 2 : 0) || moved + replaced != kBlocks) {
    state.SkipWithError("the blocks did not go where they should");
  }
  state.counters["moved"] = static_cast<double>(moved);
  state.counters["rom_MiB"] = static_cast<double>(romSize >> 20);
  state.counters["peak_rss_MiB"] = PeakMiB(*s, s->referenced, &folder);
}

BENCHMARK(BM_PackMoving)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pimbrook::bench
