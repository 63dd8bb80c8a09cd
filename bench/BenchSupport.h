#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/BlockFormat.h"

namespace pimbrook::bench {

using Bytes = std::vector<std::uint8_t>;

// The folder of the format's fixture pairs.
std::filesystem::path FixtureFolder(BlockFormat format);

// The fixture file's bytes, or nothing (with the reason printed) when the folder or file is absent.
std::optional<Bytes> LoadFixture(const std::string& name, BlockFormat format = BlockFormat::kYay0);

struct SyntheticRom {
  Bytes image;
  std::size_t blocks = 0;
  std::uint64_t outputBytes = 0;   // total decompressed bytes of all blocks
  std::uint64_t largestBlock = 0;  // decompressed size of the largest one
};

// At least `minSize` bytes holding at least `minBlocks` fixture blocks, with filler between them.
std::optional<SyntheticRom> MakeSyntheticRom(std::size_t minSize, std::size_t minBlocks);

// /dev/shm where the machine has it, else the temporary folder: writeback to a shared disk varies
// far more between runs than what a run itself does.
std::filesystem::path MemoryBackedFolder();

// A fresh folder under `base`, removed with its contents.
class ScratchDir {
 public:
  explicit ScratchDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteWhole(const std::filesystem::path& path, const Bytes& bytes);
long PeakRssKiB();

// Runs the program `words[0]` with the other words as its arguments and its output thrown away;
// gives its exit status, or -1 where it could not start or did not exit.
int RunQuietly(std::vector<std::string> words);

}  // namespace pimbrook::bench
