// Peak memory of pimbrook-cli, which must follow the work and not the ROM's size or a block's
// claim: `list` over a sparse 1 GiB ROM of fixture blocks, one per MiB; `list` and `extract` over
// a 23 MiB ROM holding one valid Yaz0 block that decodes to 2 GiB, whose extracted file is then
// checked; and `list` over a 64 MiB ROM of random bytes strewn with stray signatures. The ROMs go
// to TMPDIR and are removed. PIMBROOK_CLI names another pimbrook-cli to measure instead.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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

const char* CliPath() {
  const char* other = std::getenv("PIMBROOK_CLI");
  return other != nullptr ? other : PIMBROOK_CLI_PATH;
}

// Runs pimbrook-cli with `args` and its output thrown away; gives its peak resident size in KiB,
// or -1 when it failed.
long PeakKiB(const std::vector<std::string>& args) {
  std::vector<std::string> words{CliPath()};
  words.insert(words.end(), args.begin(), args.end());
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

long ListPeakKiB(const fs::path& rom) {
  return PeakKiB({"list", rom.string()});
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

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "pimbrook-memory-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void Put32(Bytes& to, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    to.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Put32(Bytes::iterator to, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) *to++ = static_cast<std::uint8_t>(value >> shift);
}

// Writes a ROM a piece at a time: a child's peak as wait4 gives it includes the peak of this
// process, which must therefore stay small.
class RomWriter {
 public:
  explicit RomWriter(const fs::path& path) : out_(path, std::ios::binary) {}
  ~RomWriter() {
    Flush();
    out_.flush();
  }
  Bytes& Piece() {
    if (bytes_.size() >= kPiece) Flush();
    return bytes_;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  void Flush() {
    out_.write(reinterpret_cast<const char*>(bytes_.data()),
               static_cast<std::streamsize>(bytes_.size()));
    written_ += bytes_.size();
    bytes_.clear();
  }

  std::ofstream out_;
  Bytes bytes_;
  std::uint64_t written_ = 0;
};

// One Yaz0 block at 0x1000 that decodes to 0x7FFFFFFF bytes with a period of 1024: four periods
// of literals, then groups of eight longest references from 1024, 2048, 3072 and 4096 back.
constexpr std::uint64_t kHugeAt = 0x1000;
constexpr std::uint32_t kHugeSize = 0x7FFFFFFF;

std::uint8_t PeriodByte(std::uint64_t at) {
  return static_cast<std::uint8_t>((at % 1024) * 37 + (at % 1024) / 5);
}

void WriteHugeBlockRom(const fs::path& path) {
  RomWriter writer(path);
  Bytes& rom = writer.Piece();
  rom.resize(kHugeAt, 0);
  Put32(rom.begin(), 0x80371240);  // a big-endian image
  Put32(rom, 0x59617A30);          // "Yaz0"
  Put32(rom, kHugeSize);
  rom.resize(rom.size() + 8, 0);
  for (std::uint64_t at = 0; at < 4096; at += 8) {
    rom.push_back(0xFF);
    for (std::uint64_t k = 0; k < 8; ++k) rom.push_back(PeriodByte(at + k));
  }
  const std::uint64_t references = (kHugeSize - 4096 + 272) / 273;
  std::uint64_t size = rom.size();
  for (std::uint64_t n = 0; n < references; ++n) {
    Bytes& piece = writer.Piece();
    if (n % 8 == 0) piece.push_back(0x00);
    const std::uint32_t back = 1024 * (1 + n % 4) - 1;
    piece.push_back(static_cast<std::uint8_t>(back >> 8));
    piece.push_back(static_cast<std::uint8_t>(back));
    piece.push_back(0xFF);
    size += (n % 8 == 0) + 3;
  }
  writer.Piece().resize(writer.Piece().size() + (4 - size % 4) % 4, 0);
}

// Whether the file holds the block's bytes, read back a piece at a time.
bool HoldsTheHugeBlock(const fs::path& file) {
  std::error_code error;
  if (fs::file_size(file, error) != kHugeSize || error) return false;
  std::ifstream in(file, std::ios::binary);
  std::vector<char> piece(std::size_t{1} << 20);
  for (std::uint64_t at = 0; at < kHugeSize;) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::uint64_t>(in.gcount());
    if (got == 0) return false;
    for (std::uint64_t k = 0; k < got; ++k) {
      if (static_cast<std::uint8_t>(piece[k]) != PeriodByte(at + k)) return false;
    }
    at += got;
  }
  return true;
}

// `list --format FORMAT` over the ROM that `write` makes in TMPDIR.
void ListPeak(benchmark::State& state, void (*write)(const fs::path&), const char* format) {
  const ScratchFolder folder;
  const fs::path rom = folder.Path() / "rom.z64";
  write(rom);
  long peak = 0;
  for (auto _ : state) {
    const long run = PeakKiB({"list", "--format", format, rom.string()});
    if (run < 0) return state.SkipWithError("pimbrook-cli list failed");
    peak = std::max(peak, run);
  }
  state.counters["rom_MiB"] = static_cast<double>(fs::file_size(rom)) / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["peak_limit_MiB"] = 64;
}

void BM_CliListHugeBlock(benchmark::State& state) {
  ListPeak(state, WriteHugeBlockRom, "yaz0");
}

void BM_CliExtractHugeBlock(benchmark::State& state) {
  const ScratchFolder folder;
  const fs::path rom = folder.Path() / "huge.z64";
  WriteHugeBlockRom(rom);
  const fs::path out = folder.Path() / "out";
  long peak = 0;
  for (auto _ : state) {
    const long run =
        PeakKiB({"extract", "-q", "--format", "yaz0", rom.string(), "-o", out.string()});
    state.PauseTiming();
    const bool right = HoldsTheHugeBlock(out / "00001000");
    fs::remove_all(out);
    state.ResumeTiming();
    if (run < 0) return state.SkipWithError("pimbrook-cli extract failed");
    if (!right) return state.SkipWithError("the extracted file is wrong");
    peak = std::max(peak, run);
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["peak_limit_MiB"] = 128;
}

// 64 MiB of random bytes with a signature of one of the formats every 16 KiB, each with a random
// header.
void WriteStraySignatureRom(const fs::path& path) {
  constexpr std::size_t kSize = std::size_t{64} << 20, kSpacing = std::size_t{16} << 10;
  const std::array<std::uint32_t, 3> magics = {0x59617930, 0x4D494F30, 0x59617A30};
  std::mt19937 random(64);
  RomWriter writer(path);
  for (std::size_t at = 0; at < kSize; at += kSpacing) {
    Bytes& rom = writer.Piece();
    const std::size_t start = rom.size();
    for (std::size_t k = 0; k < kSpacing; k += 4) Put32(rom, random());
    // Each signature's size field and stream offsets are positive, so that all are read.
    if (at == 0) continue;
    Put32(rom.begin() + static_cast<std::ptrdiff_t>(start), magics[at / kSpacing % 3]);
    for (std::size_t field = 4; field < 16; field += 4) rom[start + field] &= 0x7F;
  }
}

void BM_CliListStraySignatures(benchmark::State& state) {
  ListPeak(state, WriteStraySignatureRom, "all");
}

BENCHMARK(BM_CliListHugeBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CliExtractHugeBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CliListStraySignatures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
