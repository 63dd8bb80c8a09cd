// A whole run over a synthetic ROM, against reading it and writing the same files plainly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "BenchSupport.h"
#include "base/BlockFileName.h"
#include "base/ByteBuffer.h"
#include "formats/BlockFormat.h"
#include "rom/ScanForBlocks.h"
#include "runs/ExtractAllBlocks.h"

namespace pimbrook::bench {
namespace {

struct Setup {
  SyntheticRom rom;
  ScratchDir dir;
  std::filesystem::path romPath;
  std::vector<std::pair<std::uint64_t, Bytes>> files;  // what a run writes, for the baseline
};

const Setup* GetSetup() {
  static std::unique_ptr<Setup> setup = []() -> std::unique_ptr<Setup> {
    auto rom = MakeSyntheticRom(32u << 20, 1000);
    if (!rom) return nullptr;
    auto s = std::make_unique<Setup>();
    s->rom = std::move(*rom);
    s->romPath = s->dir.Path() / "synthetic.z64";
    WriteWhole(s->romPath, s->rom.image);
    ByteBuffer out;
    for (const FoundBlock& block : ScanForBlocks(s->rom.image, {BlockFormat::kYay0})) {
      auto bytes = DecodeBlockAt(BlockFormat::kYay0, s->rom.image, block.offset, out).bytes;
      s->files.emplace_back(block.offset, Bytes(bytes.begin(), bytes.end()));
    }
    return s;
  }();
  return setup.get();
}

void BM_ReadRomWriteFilesPlainly(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("fixture folder absent");
  const auto out = s->dir.Path() / "plain";
  std::filesystem::create_directories(out);
  Bytes image(s->rom.image.size());
  for (auto _ : state) {
    int fd = ::open(s->romPath.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(::read(fd, image.data(), image.size()));
    ::close(fd);
    for (const auto& [offset, bytes] : s->files) {
      int file = ::open((out / BlockFileName(offset)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      benchmark::DoNotOptimize(::write(file, bytes.data(), bytes.size()));
      ::close(file);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s->rom.outputBytes));
}

// The run's own peak, measured in a child so that the benchmark's copies of the ROM don't count.
long RunPeakGrowthKiB(const Setup& s, const std::filesystem::path& out) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    const long before = PeakRssKiB();
    ExtractAllBlocks(s.romPath, {.outputFolder = out});
    const long growth = PeakRssKiB() - before;
    benchmark::DoNotOptimize(::write(pipeFds[1], &growth, sizeof growth));
    ::_exit(0);
  }
  long growth = -1;
  benchmark::DoNotOptimize(::read(pipeFds[0], &growth, sizeof growth));
  ::waitpid(child, nullptr, 0);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  return growth;
}

void BM_ExtractAllBlocks(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("fixture folder absent");
  const auto out = s->dir.Path() / "run";
  std::filesystem::create_directories(out);
  for (auto _ : state) ExtractAllBlocks(s->romPath, {.outputFolder = out});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s->rom.outputBytes));
  const double mib = 1024.0;
  state.counters["rom_MiB"] = static_cast<double>(s->rom.image.size()) / mib / mib;
  state.counters["blocks"] = static_cast<double>(s->files.size());
  state.counters["peak_growth_MiB"] = static_cast<double>(RunPeakGrowthKiB(*s, out)) / mib;
  state.counters["peak_limit_MiB"] =
      static_cast<double>(s->rom.image.size() + s->rom.largestBlock) / mib / mib + 16;
}

BENCHMARK(BM_ReadRomWriteFilesPlainly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ExtractAllBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace pimbrook::bench
