// The whole extraction of a synthetic ROM, once in-process through the engine and once through
// `pimbrook-cli extract -q`, so the front end's cost shows as the difference between the two.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "runs/ExtractAllBlocks.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlocks = 1000;
constexpr std::size_t kFiller = 20 * 1024;
constexpr std::uintmax_t kLargestBlock = 64 * 1024;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The smaller fixture blocks, cycled, each followed by filler: many blocks in a ROM of some size.
std::vector<Bytes> SmallFixtureBlocks() {
  std::vector<Bytes> blocks;
  const fs::path dir = PIMBROOK_FIXTURES_DIR;
  if (!fs::is_directory(dir)) return blocks;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".Yay0" && entry.file_size() <= kLargestBlock) {
      blocks.push_back(ReadAll(entry.path()));
    }
  }
  return blocks;
}

class SyntheticRom {
  // Memory-backed where the machine has it: writeback to a shared disk varies far more between
  // runs than anything the front end could add.
  static std::string Pattern() {
    const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    return (base / "pimbrook-bench-XXXXXX").string();
  }

 public:
  SyntheticRom() {
    const std::vector<Bytes> blocks = SmallFixtureBlocks();
    if (blocks.empty()) return;
    Bytes rom(0x1000, 0);
    for (std::size_t i = 0; i < kBlocks; ++i) {
      const Bytes& block = blocks[i % blocks.size()];
      rom.insert(rom.end(), block.begin(), block.end());
      rom.resize(((rom.size() + 3) & ~std::size_t{3}) + kFiller, 0xA5);
    }
    folder_ = ::mkdtemp(Pattern().data());
    std::ofstream(folder_ / "rom.z64", std::ios::binary)
        .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
    fs::create_directory(folder_ / "out");
    size_ = rom.size();
  }
  ~SyntheticRom() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  bool Ready() const { return !folder_.empty(); }
  fs::path Rom() const { return folder_ / "rom.z64"; }
  fs::path Out() const { return folder_ / "out"; }
  std::size_t Size() const { return size_; }

 private:
  fs::path folder_;
  std::size_t size_ = 0;
};

const SyntheticRom& Rom() {
  static const SyntheticRom rom;
  return rom;
}

int RunCliExtract(const SyntheticRom& rom) {
  return pimbrook::bench::RunQuietly(
      {PIMBROOK_CLI_PATH, "extract", "-q", rom.Rom().string(), "-o", rom.Out().string()});
}

void Describe(benchmark::State& state, const SyntheticRom& rom) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rom.Size()));
  state.counters["rom_MiB"] = static_cast<double>(rom.Size()) / (1024.0 * 1024.0);
  state.counters["blocks"] = kBlocks;
}

void BM_EngineExtract(benchmark::State& state) {
  const SyntheticRom& rom = Rom();
  if (!rom.Ready()) return state.SkipWithError("Yay0 fixture folder absent");
  for (auto _ : state) pimbrook::ExtractAllBlocks(rom.Rom(), {.outputFolder = rom.Out()});
  Describe(state, rom);
}

double ChildrenCpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The process's own CPU time is only the wait; the child's is counted apart to compare.
void BM_CliExtract(benchmark::State& state) {
  const SyntheticRom& rom = Rom();
  if (!rom.Ready()) return state.SkipWithError("Yay0 fixture folder absent");
  const double before = ChildrenCpuMs();
  for (auto _ : state) {
    if (RunCliExtract(rom) != 0) return state.SkipWithError("pimbrook-cli extract failed");
  }
  state.counters["child_cpu_ms"] =
      (ChildrenCpuMs() - before) / static_cast<double>(state.iterations());
  Describe(state, rom);
}

// The run is dominated by writing files on a shared machine, so medians of repetitions compare.
BENCHMARK(BM_EngineExtract)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CliExtract)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
