// `pimbrook-cli list` over a 1 GiB ROM: its time and its peak memory, which must not follow the
// ROM's size. The ROM is sparse, so it costs little disk; its blocks are fixture blocks, one per
// MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kRomSize = std::uint64_t{1} << 30;
constexpr std::uint64_t kSpacing = std::uint64_t{1} << 20;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SparseRom {
 public:
  SparseRom() {
    const fs::path block = fs::path(PIMBROOK_FIXTURES_DIR) / "small.txt.Yay0";
    if (!fs::exists(block)) return;
    const Bytes bytes = ReadAll(block);
    std::string pattern = (fs::temp_directory_path() / "pimbrook-list-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    const int fd = ::open((folder_ / "rom.z64").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::uint64_t at = kSpacing; at + bytes.size() < kRomSize; at += kSpacing) {
      benchmark::DoNotOptimize(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)));
      ++blocks_;
    }
    benchmark::DoNotOptimize(::ftruncate(fd, static_cast<off_t>(kRomSize)));
    ::close(fd);
  }
  ~SparseRom() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  bool Ready() const { return !folder_.empty(); }
  fs::path Rom() const { return folder_ / "rom.z64"; }
  std::size_t Blocks() const { return blocks_; }

 private:
  fs::path folder_;
  std::size_t blocks_ = 0;
};

// Runs `pimbrook-cli list ROM` with its output thrown away; gives its peak resident size in KiB,
// or -1 when it failed.
long ListPeakKiB(const fs::path& rom) {
  std::vector<std::string> words{PIMBROOK_CLI_PATH, "list", rom.string()};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

void BM_CliListOneGiB(benchmark::State& state) {
  static const SparseRom rom;
  if (!rom.Ready()) return state.SkipWithError("Yay0 fixture folder absent");
  long peak = 0;
  for (auto _ : state) {
    const long run = ListPeakKiB(rom.Rom());
    if (run < 0) return state.SkipWithError("pimbrook-cli list failed");
    peak = std::max(peak, run);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRomSize));
  state.counters["blocks"] = static_cast<double>(rom.Blocks());
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["peak_limit_MiB"] = 32;
}

BENCHMARK(BM_CliListOneGiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
