/*
 * Supplies what the benchmarks share: fixture files, a large artificial ROM image, scratch
 * folders, the peak memory figure and quiet child processes. FixtureFolder picks a folder,
 * LoadFixture reads one file from it, and MakeSyntheticRom joins such files into an image. An
 * absent fixture travels up as an empty optional, a scratch folder that cannot be made throws, and
 * a child that fails to run gives -1.
 */
#include "BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace pimbrook::bench {

std::filesystem::path FixtureFolder(BlockFormat format) {
  switch (format) {
    case BlockFormat::kMio0:
      return PIMBROOK_MIO0_FIXTURES_DIR;
    case BlockFormat::kYaz0:
      return PIMBROOK_YAZ0_FIXTURES_DIR;
    case BlockFormat::kYay0:
      break;
  }
  return PIMBROOK_FIXTURES_DIR;
}

std::optional<Bytes> LoadFixture(const std::string& name, BlockFormat format) {
  const std::filesystem::path path = FixtureFolder(format) / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "fixture " << path << " is absent; set the " << FormatName(format)
              << " fixture folder\n";
    return std::nullopt;
  }
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<SyntheticRom> MakeSyntheticRom(std::size_t minSize, std::size_t minBlocks) {
  struct Pair {
    Bytes packed;
    std::uint64_t size;
  };
  std::vector<Pair> pairs;
  // Two small blocks, then the large ones: pictures that barely pack, and one that packs tightly.
  for (const char* name : {"small.txt", "mips_gist_wiseguy_yaz0.bin", "dirt.png", "tile.png",
                           "stones.png", "tile.png.bin"}) {
    auto packed = LoadFixture(std::string(name) + ".Yay0");
    auto original = LoadFixture(name);
    // One absent file gives up the whole image, because the block choice below indexes all six
    // pairs.
    if (!packed || !original) return std::nullopt;
    pairs.push_back({std::move(*packed), original->size()});
  }
  SyntheticRom rom;
  rom.image.assign(0x1000, 0xFF);
  std::uint32_t filler = 12345;
  // Eight turns alternate pairs 0 and 1, and the ninth takes pairs 2 to 5 in rotation: i = 8 gives
  // pair 2, i = 17 pair 3, i = 44 pair 2 again. The loop ends only once both minimums are met.
  for (std::size_t i = 0; rom.image.size() < minSize || rom.blocks < minBlocks; ++i) {
    // Mostly small blocks, as in a game image, with every ninth a large one.
    const Pair& pair = pairs[i % 9 == 8 ? 2 + (i / 9) % 4 : (i % 9) % 2];
    rom.image.insert(rom.image.end(), pair.packed.begin(), pair.packed.end());
    // The product wraps modulo 2^32 and the fixed start value repeats the same gaps each run. A
    // gap is 64 to 8255 bytes, plus up to three more so that the next block starts at a multiple
    // of 4.
    const std::size_t gap = 64 + (filler = filler * 1103515245 + 12345) % 8192;
    for (std::size_t k = 0; k < gap || rom.image.size() % 4 != 0; ++k) {
      rom.image.push_back(static_cast<std::uint8_t>(filler >> (k % 24)));
    }
    rom.blocks++;
    rom.outputBytes += pair.size;
    rom.largestBlock = std::max(rom.largestBlock, pair.size);
  }
  return rom;
}

std::filesystem::path MemoryBackedFolder() {
  return std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                   : std::filesystem::temp_directory_path();
}

ScratchDir::ScratchDir(const std::filesystem::path& base) {
  std::string pattern = (base / "pimbrook-bench-XXXXXX").string();
  // mkdtemp writes the final name over the X's in this buffer, so path_ can be set only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

void WriteWhole(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

long PeakRssKiB() {
  // This is the process's high-water mark: it never falls, so a later reading still includes
  // earlier peaks.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int RunQuietly(std::vector<std::string> words) {
  std::vector<char*> argv;
  // The pointers lead into `words`, which must stay unchanged until the spawn; it must hold at
  // least the program.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The actions run in order: stdout has to point at /dev/null before stderr is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first word must be a path to the program.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pimbrook::bench
