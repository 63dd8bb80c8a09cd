// Finding references beside the list they belong to, over a 64 MiB ROM file on a memory-backed
// folder: about 1,700 fixture blocks with filler between them, and a loader table of their start
// and end pairs at the end. Each round times a whole list (which finds them), then the work that
// finding them adds to it, so that both share the machine's state of the moment; `share` is the
// second over the first, which must stay under `share_limit`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "BenchSupport.h"
#include "base/BigEndian.h"
#include "base/ByteBuffer.h"
#include "rom/BlockReferences.h"
#include "runs/ListBlocks.h"

namespace pimbrook::bench {
namespace {

constexpr std::size_t kRomSize = std::size_t{64} << 20;

struct Setup {
  ScratchDir dir{MemoryBackedFolder()};
  std::filesystem::path romPath;
  std::vector<BlockSpan> blocks;
};

const Setup* GetSetup() {
  static std::unique_ptr<Setup> setup = []() -> std::unique_ptr<Setup> {
    auto rom = MakeSyntheticRom(kRomSize - (1 << 20), 1000);
    if (!rom || rom->image.size() > kRomSize - (64 << 10)) return nullptr;
    auto s = std::make_unique<Setup>();
    Bytes& image = rom->image;
    StoreBig32(image.data(), 0x80371240);
    for (const BlockReport& block : ListBlocks(BlockSource(image, "rom")).blocks) {
      if (block.compressedSize) s->blocks.push_back({block.offset, *block.compressedSize});
    }
    image.resize(kRomSize - 8 * s->blocks.size(), 0);
    for (const BlockSpan& block : s->blocks) {
      image.resize(image.size() + 8);
      StoreBig32(&image[image.size() - 8], static_cast<std::uint32_t>(block.offset));
      StoreBig32(&image[image.size() - 4],
                 static_cast<std::uint32_t>((block.offset + block.compressedSize + 15) & ~15u));
    }
    s->romPath = s->dir.Path() / "rom.z64";
    WriteWhole(s->romPath, image);
    return s;
  }();
  return setup.get();
}

double MillisecondsOf(const auto& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// What finding the references adds to a list: the pairs kept from each piece the scan has just
// read (the read itself is the scan's, and is not counted), then their match against the blocks.
double ReferenceWorkMs(const Setup& s, std::size_t& found) {
  const InputFile file(s.romPath);
  PairCollector pairs(file.Size());
  ByteBuffer piece;
  piece.ResizeDiscarding(std::size_t{1} << 20);
  double ms = 0;
  for (std::uint64_t at = 0; at < file.Size(); at += piece.Size()) {
    const std::size_t got = file.ReadAt(at, piece.View());
    ms += MillisecondsOf([&] { pairs.Feed({piece.Data(), got}); });
  }
  ms += MillisecondsOf([&] {
    ReferenceFinder finder(s.blocks);
    finder.Offer(pairs.Pairs());
    found = 0;
    for (const auto& references : finder.Finish()) found += references.size();
  });
  return ms;
}

void BM_ReferencesBesideList(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("Yay0 fixture folder absent");
  double listMs = 0, referencesMs = 0;
  std::size_t listed = 0, found = 0;
  for (auto _ : state) {
    listMs += MillisecondsOf([&] {
      const BlockList list = ListBlocks(s->romPath);
      listed = 0;
      for (const BlockReport& block : list.blocks)
        listed += block.references ? block.references->size() : 0;
    });
    referencesMs += ReferenceWorkMs(*s, found);
  }
  if (found != s->blocks.size() || listed != found) {
    return state.SkipWithError("a reference of the table was missed");
  }
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["blocks"] = static_cast<double>(s->blocks.size());
  state.counters["list_ms"] = listMs / rounds;
  state.counters["references_ms"] = referencesMs / rounds;
  state.counters["share"] = referencesMs / listMs;
  state.counters["share_limit"] = 0.10;
}

// A pass of its own, as a list makes when its ROM holds too many pairs to keep, and as pack makes
// over the ROM it holds: beside its floor, the file read in the same 1 MiB pieces.
void BM_ReadInPieces(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("Yay0 fixture folder absent");
  ByteBuffer piece;
  piece.ResizeDiscarding(std::size_t{1} << 20);
  for (auto _ : state) {
    const InputFile file(s->romPath);
    for (std::uint64_t at = 0; at < file.Size(); at += piece.Size()) {
      benchmark::DoNotOptimize(file.ReadAt(at, piece.View()));
    }
  }
}

void BM_PassOfItsOwn(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("Yay0 fixture folder absent");
  for (auto _ : state) {
    const InputFile file(s->romPath);
    benchmark::DoNotOptimize(FindBlockReferences(file, RomByteOrder::kBigEndian, s->blocks));
  }
}

BENCHMARK(BM_ReadInPieces)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PassOfItsOwn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReferencesBesideList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
}  // namespace pimbrook::bench
