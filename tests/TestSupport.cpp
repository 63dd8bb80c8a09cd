#include "TestSupport.h"

#include "base/Crc32.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace pimbrook::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pimbrook-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const Bytes& bytes) const {
  std::filesystem::path path = path_ / name;
  WriteFile(path, bytes);
  return path;
}

std::vector<std::string> TempDir::FileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {
void PutBig32(Bytes& to, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    to.push_back(static_cast<std::uint8_t>(value >> shift));
}
}  // namespace

Bytes MakeRawBlock(std::uint32_t size, std::uint32_t linkOffset, std::uint32_t chunkOffset,
                   const Bytes& rest) {
  Bytes block{'Y', 'a', 'y', '0'};
  PutBig32(block, size);
  PutBig32(block, linkOffset);
  PutBig32(block, chunkOffset);
  block.insert(block.end(), rest.begin(), rest.end());
  return block;
}

Bytes MakeBlock(std::int32_t size, const Bytes& mask, const Bytes& link, const Bytes& chunk) {
  const auto linkOffset = static_cast<std::uint32_t>(16 + mask.size());
  const auto chunkOffset = static_cast<std::uint32_t>(linkOffset + link.size());
  Bytes rest = mask;
  rest.insert(rest.end(), link.begin(), link.end());
  rest.insert(rest.end(), chunk.begin(), chunk.end());
  return MakeRawBlock(static_cast<std::uint32_t>(size), linkOffset, chunkOffset, rest);
}

Bytes WorkedExampleBlock() {
  return MakeBlock(8, {0xC0, 0x00, 0x00, 0x00}, {0x40, 0x01}, {0x41, 0x42});
}

Bytes WorkedExampleOutput() {
  return {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42};
}

void Place(Bytes& rom, std::size_t offset, const Bytes& bytes) {
  if (rom.size() < offset + bytes.size()) rom.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), rom.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::optional<std::filesystem::path> FixturesDir() {
  std::filesystem::path dir = PIMBROOK_FIXTURES_DIR;
  if (std::filesystem::is_directory(dir)) return dir;
  std::cerr << "Yay0 fixture folder " << dir << " is absent; set PIMBROOK_FIXTURES_DIR\n";
  return std::nullopt;
}

std::vector<std::string> FixturePairs(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() != ".Yay0") continue;
    if (std::filesystem::exists(dir / path.stem())) names.push_back(path.stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Bytes BigEndianRom(std::size_t size) {
  Bytes rom(std::max<std::size_t>(size, 4), 0);
  Place(rom, 0, {0x80, 0x37, 0x12, 0x40});
  return rom;
}

Bytes InOrder(const Bytes& bigEndian, Order order) {
  const std::size_t unit = order == Order::kByteSwapped ? 2 : order == Order::kLittleEndian ? 4 : 1;
  Bytes image = bigEndian;
  for (std::size_t at = 0; at + unit <= image.size(); at += unit) {
    std::reverse(image.begin() + static_cast<std::ptrdiff_t>(at),
                 image.begin() + static_cast<std::ptrdiff_t>(at + unit));
  }
  return image;
}

Bytes MixedRom() {
  Bytes rom = BigEndianRom(0x40);
  Place(rom, 0x40, WorkedExampleBlock());
  Place(rom, 0x60, MakeRawBlock(100, 16, 16, {}));
  Place(rom, 0x80, WorkedExampleBlock());
  rom.resize(0xA0, 0);
  return rom;
}

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// A block of at least 256 bytes that decodes to Pattern(size): 256 literals, then 273-byte copies
// from 256 back, the last one cut at the size.
Bytes PatternBlock(std::size_t size) {
  const std::size_t copies = (size - 256 + 272) / 273;
  Bytes mask(32 + (copies + 7) / 8, 0x00);
  std::fill_n(mask.begin(), 32, 0xFF);
  Bytes link, chunk = Pattern(256);
  for (std::size_t i = 0; i < copies; ++i) {
    link.insert(link.end(), {0x00, 0xFF});
    chunk.push_back(0xFF);
  }
  return MakeBlock(static_cast<std::int32_t>(size), mask, link, chunk);
}

// Sets the last four bytes of the boot region so that its CRC-32 is `target`. The register is
// walked back from the wanted final state through those bytes' 32 bit steps; what it must have
// held before them, xored with what it does hold, is the patch.
void ForgeBootCrc(Bytes& rom, std::uint32_t target) {
  constexpr std::size_t kBootBegin = 0x40, kPatchAt = 0xFFC;
  const std::uint32_t before = ~Crc32(std::span(rom).subspan(kBootBegin, kPatchAt - kBootBegin));
  std::uint32_t state = ~target;
  for (int bit = 0; bit < 32; ++bit) {
    state = (state & 0x80000000) != 0 ? ((state ^ 0xEDB88320) << 1) | 1 : state << 1;
  }
  const std::uint32_t patch = state ^ before;
  for (int k = 0; k < 4; ++k) rom[kPatchAt + k] = static_cast<std::uint8_t>(patch >> (8 * k));
}

Bytes RandomBytes(std::mt19937& random, std::size_t size, int alphabet) {
  std::uniform_int_distribution<int> byte(0, alphabet - 1);
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(random));
  return bytes;
}

Bytes MixedInput(std::mt19937& random, std::size_t size) {
  Bytes bytes;
  std::uniform_int_distribution<int> kind(0, 4);
  while (bytes.size() < size) {
    const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 600)(random);
    switch (kind(random)) {
      case 0: {
        const Bytes part = RandomBytes(random, piece, 1 << kind(random));
        bytes.insert(bytes.end(), part.begin(), part.end());
        break;
      }
      case 1:
        bytes.insert(bytes.end(), piece, static_cast<std::uint8_t>(random() % 3));
        break;
      default: {
        if (bytes.empty()) break;
        const std::size_t farthest = kind(random) == 4 ? 9 : 4100;
        const std::size_t back = std::uniform_int_distribution<std::size_t>(
            1, std::min<std::size_t>(bytes.size(), farthest))(random);
        for (std::size_t i = 0; i < piece; ++i) bytes.push_back(bytes[bytes.size() - back]);
      }
    }
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace pimbrook::test
