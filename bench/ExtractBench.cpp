// A whole run over a synthetic ROM (43 MiB, 1,200 blocks, 141 MiB out) on a memory-backed folder,
// against the limit: reading the ROM and writing files of the same sizes as plainly as can be.
// Compare the medians of wall times taken in one run (--benchmark_repetitions, with
// --benchmark_enable_random_interleaving=true so that a burst of other work falls on every one).
// The run decodes on a second core: where other work keeps both busy, `chrt -f 10` shows what two
// free cores give; BM_ExtractAsCommand shows what the command does, which then decodes in turn,
// and BM_CliExtract the whole command as a user runs it, its start and end included.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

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
  ScratchDir dir{MemoryBackedFolder()};
  std::filesystem::path romPath;
  std::vector<std::pair<std::uint64_t, std::size_t>> files;  // what a run writes: offset, size
};

const Setup* GetSetup() {
  static std::unique_ptr<Setup> setup = []() -> std::unique_ptr<Setup> {
    auto rom = MakeSyntheticRom(43u << 20, 1200);
    if (!rom) return nullptr;
    auto s = std::make_unique<Setup>();
    s->rom = std::move(*rom);
    s->romPath = s->dir.Path() / "synthetic.z64";
    WriteWhole(s->romPath, s->rom.image);
    ByteBuffer out;
    for (const FoundBlock& block : ScanForBlocks(s->rom.image, {BlockFormat::kYay0})) {
      s->files.emplace_back(
          block.offset,
          DecodeBlockAt(BlockFormat::kYay0, s->rom.image, block.offset, out).bytes.size());
    }
    return s;
  }();
  return setup.get();
}

void Describe(benchmark::State& state, const Setup& s) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.rom.outputBytes));
  const double mib = 1024.0 * 1024.0;
  state.counters["rom_MiB"] = static_cast<double>(s.rom.image.size()) / mib;
  state.counters["out_MiB"] = static_cast<double>(s.rom.outputBytes) / mib;
  state.counters["blocks"] = static_cast<double>(s.files.size());
}

// Argument 0: every round starts from an empty folder, as a first extraction does; 1: the files of
// the round before are there, to be replaced.
bool FreshFolder(const benchmark::State& state) {
  return state.range(0) == 0;
}

void EmptyFolder(benchmark::State& state, const std::filesystem::path& folder) {
  state.PauseTiming();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  state.ResumeTiming();
}

// The limit: the ROM read through one reused 1 MiB buffer, and files of the run's sizes written
// from one buffer touched beforehand, with one create and one write each.
void BM_TheLimit(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("fixture folder absent");
  const auto out = s->dir.Path() / "limit";
  std::filesystem::create_directories(out);
  // Starting on a cache line, as the run's own buffers do: the kernel copies into some other
  // places at a quarter of the speed (see ByteBuffer).
  ByteBuffer piece, data;
  piece.ResizeDiscarding(1u << 20);
  data.ResizeDiscarding(s->rom.largestBlock);
  std::memset(data.Data(), 0x5A, data.Size());
  for (auto _ : state) {
    if (FreshFolder(state)) EmptyFolder(state, out);
    const int fd = ::open(s->romPath.c_str(), O_RDONLY);
    while (::read(fd, piece.Data(), piece.Size()) > 0) {
    }
    ::close(fd);
    for (const auto& [offset, size] : s->files) {
      const int file =
          ::open((out / BlockFileName(offset)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      benchmark::DoNotOptimize(::write(file, data.Data(), size));
      ::close(file);
    }
  }
  Describe(state, *s);
}

// The CPU time of every thread of the process, which the benchmark's own figure leaves out.
double ProcessCpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A figure of the process from /proc/self/status, in KiB, such as "VmHWM:" (its peak).
long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  }
  return -1;
}

// The run's own peak, measured in a child so that the benchmark's copies of the ROM don't count.
// The child gives the memory its parent freed back first and starts its peak afresh: otherwise
// the run's allocations reuse pages already counted, and the peak is the parent's.
long RunPeakGrowthKiB(const Setup& s, const ExtractOptions& options) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmRSS:");
    ExtractAllBlocks(s.romPath, options);
    const long growth = StatusKiB("VmHWM:") - before;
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

void Measure(benchmark::State& state, const Setup& s, const ExtractOptions& options) {
  const double cpuBefore = ProcessCpuMs();
  for (auto _ : state) {
    if (FreshFolder(state)) EmptyFolder(state, options.outputFolder);
    ExtractAllBlocks(s.romPath, options);
  }
  state.counters["all_threads_cpu_ms"] =
      (ProcessCpuMs() - cpuBefore) / static_cast<double>(state.iterations());
  Describe(state, s);
  const double mib = 1024.0;
  state.counters["peak_growth_MiB"] = static_cast<double>(RunPeakGrowthKiB(s, options)) / mib;
  state.counters["peak_limit_MiB"] =
      static_cast<double>(s.rom.image.size() + s.rom.largestBlock) / mib / mib + 16;
}

// The second argument is the run's decodeAheadBytes in KiB, 0 for the plain run; it decodes ahead
// whatever the machine's load.
void BM_ExtractAllBlocks(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("fixture folder absent");
  const auto out = s->dir.Path() / "run";
  std::filesystem::create_directories(out);
  Measure(state, *s,
          {.outputFolder = out,
           .decodeAheadBytes = static_cast<std::size_t>(state.range(1)) << 10,
           .decodeAheadWhenBusy = true});
}

// As the command runs: it decodes ahead only when a second core seems free as it starts.
void BM_ExtractAsCommand(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("fixture folder absent");
  const auto out = s->dir.Path() / "command";
  std::filesystem::create_directories(out);
  Measure(state, *s, {.outputFolder = out});
}

void BM_CliExtract(benchmark::State& state) {
  const Setup* s = GetSetup();
  if (!s) return state.SkipWithError("fixture folder absent");
  const auto out = s->dir.Path() / "cli";
  std::filesystem::create_directories(out);
  for (auto _ : state) {
    if (FreshFolder(state)) EmptyFolder(state, out);
    if (RunQuietly({PIMBROOK_CLI_PATH, "extract", s->romPath.string(), "-o", out.string()}) != 0)
      return state.SkipWithError("pimbrook-cli failed");
  }
  Describe(state, *s);
}

// Wall time: the run may work on more than one core.
BENCHMARK(BM_TheLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Arg(0)->Arg(1);
BENCHMARK(BM_ExtractAllBlocks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->ArgsProduct({{0, 1}, {0, 2048, 4096, kDecodeAheadBytes >> 10, 16384}});
BENCHMARK(BM_ExtractAsCommand)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_CliExtract)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Arg(0)
    ->Arg(1);

}  // namespace
}  // namespace pimbrook::bench
