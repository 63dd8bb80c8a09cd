#include "TestSupport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "FaultCatalogue.h"
#include "base/RunError.h"

namespace pimbrook::test {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = std::filesystem::temp_directory_path() / ("pimbrook-" + std::to_string(random()));
    // create_directory returns false for a folder that already exists, so a number already taken
    // leads to another try and two tests never share a folder. Other failures throw at once.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken permissions away from the folder; without them remove_all could not
  // empty it. Both calls use the error_code form because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

std::filesystem::path TempDir::Write(const std::string& name, const Bytes& bytes) const {
  std::filesystem::path path = path_ / name;
  WriteFile(path, bytes);
  return path;
}

std::vector<std::string> TempDir::FileNames() const {
  return FileNamesIn(path_);
}

std::vector<std::string> FileNamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so sorting is what lets tests compare the list with a
  // literal one.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators take the raw bytes; formatted reading would skip those that look like
  // white space.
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
  // The highest byte goes first: 0x12345678 is appended as 12 34 56 78.
  for (int shift = 24; shift >= 0; shift -= 8)
    to.push_back(static_cast<std::uint8_t>(value >> shift));
}
}  // namespace

// Nothing checks the fields against each other or against the rest, so tests can build headers
// that contradict their contents. The magic and three words make 16 bytes.
Bytes MakeRawBlock(std::uint32_t size, std::uint32_t linkOffset, std::uint32_t chunkOffset,
                   const Bytes& rest, BlockFormat format) {
  const std::array<std::uint8_t, 4> magic = FormatMagic(format);
  Bytes block(magic.begin(), magic.end());
  PutBig32(block, size);
  PutBig32(block, linkOffset);
  PutBig32(block, chunkOffset);
  block.insert(block.end(), rest.begin(), rest.end());
  return block;
}

Bytes MakeBlock(std::int32_t size, const Bytes& mask, const Bytes& link, const Bytes& chunk,
                BlockFormat format) {
  // Stream offsets count from the start of the block, so the mask begins at 16, right after the
  // header. With 4 mask and 2 link bytes, link starts at 20 and chunk at 22.
  const auto linkOffset = static_cast<std::uint32_t>(16 + mask.size());
  const auto chunkOffset = static_cast<std::uint32_t>(linkOffset + link.size());
  Bytes rest = mask;
  rest.insert(rest.end(), link.begin(), link.end());
  rest.insert(rest.end(), chunk.begin(), chunk.end());
  // The cast keeps the bits, so a negative size can be written too: -1 becomes FF FF FF FF.
  return MakeRawBlock(static_cast<std::uint32_t>(size), linkOffset, chunkOffset, rest, format);
}

Bytes MakeYaz0Block(std::int32_t size, const Bytes& groups, std::uint64_t reserved) {
  Bytes block{'Y', 'a', 'z', '0'};
  PutBig32(block, static_cast<std::uint32_t>(size));
  // The reserved eight bytes go out as two big-endian words, upper half first.
  PutBig32(block, static_cast<std::uint32_t>(reserved >> 32));
  PutBig32(block, static_cast<std::uint32_t>(reserved));
  block.insert(block.end(), groups.begin(), groups.end());
  return block;
}

Bytes WorkedExampleBlock() {
  // Mask C0 starts with bits 1, 1, 0: two literals, 41 and 42, then a copy. Link 4001 has length
  // nibble 4, plus 2 makes 6 bytes, and distance 001 plus 1 makes 2 back. The copy overlaps its
  // own output, and 2 + 6 gives the 8 bytes of the header.
  return MakeBlock(8, {0xC0, 0x00, 0x00, 0x00}, {0x40, 0x01}, {0x41, 0x42});
}

Bytes WorkedExampleOutput() {
  return {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42};
}

void Place(Bytes& rom, std::size_t offset, const Bytes& bytes) {
  // The image only grows, never shrinks; bytes already there under the new ones are overwritten,
  // not shifted.
  if (rom.size() < offset + bytes.size()) rom.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), rom.begin() + static_cast<std::ptrdiff_t>(offset));
}

namespace {
// A folder set at build time, with the name of its setting for the message when the folder is
// absent.
struct FixtureFolder {
  const char* path;
  const char* setting;
};

FixtureFolder FixtureFolderOf(BlockFormat format) {
  switch (format) {
    case BlockFormat::kMio0:
      return {PIMBROOK_MIO0_FIXTURES_DIR, "PIMBROOK_MIO0_FIXTURES_DIR"};
    case BlockFormat::kYaz0:
      return {PIMBROOK_YAZ0_FIXTURES_DIR, "PIMBROOK_YAZ0_FIXTURES_DIR"};
    case BlockFormat::kYay0:
      break;
  }
  return {PIMBROOK_FIXTURES_DIR, "PIMBROOK_FIXTURES_DIR"};
}
}  // namespace

std::optional<std::vector<Fixture>> Fixtures(BlockFormat format) {
  const FixtureFolder folder = FixtureFolderOf(format);
  const std::filesystem::path dir = folder.path;
  if (!std::filesystem::is_directory(dir)) {
    std::cerr << FormatName(format) << " fixture folder " << dir << " is absent; set "
              << folder.setting << "\n";
    return std::nullopt;
  }
  std::string extension = ".";
  extension += FormatName(format);
  std::vector<Fixture> fixtures;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::filesystem::path& block = entry.path();
    if (block.extension() != extension) continue;
    const std::filesystem::path original = dir / block.stem();
    if (std::filesystem::exists(original)) {
      fixtures.push_back({block.stem().string(), original, block});
    }
  }
  std::sort(fixtures.begin(), fixtures.end(),
            [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  if (fixtures.empty()) ADD_FAILURE() << "no " << FormatName(format) << " fixtures in " << dir;
  return fixtures;
}

Bytes BigEndianRom(std::size_t size) {
  Bytes rom(std::max<std::size_t>(size, 4), 0);
  Place(rom, 0, {0x80, 0x37, 0x12, 0x40});
  return rom;
}

Bytes InOrder(const Bytes& bigEndian, Order order) {
  // The first word 80 37 12 40 becomes 37 80 40 12 with unit 2 and 40 12 37 80 with unit 4; unit 1
  // changes nothing.
  const std::size_t unit = order == Order::kByteSwapped ? 2 : order == Order::kLittleEndian ? 4 : 1;
  Bytes image = bigEndian;
  // Bytes at the end that do not fill a unit stay as they are.
  for (std::size_t at = 0; at + unit <= image.size(); at += unit) {
    std::reverse(image.begin() + static_cast<std::ptrdiff_t>(at),
                 image.begin() + static_cast<std::ptrdiff_t>(at + unit));
  }
  return image;
}

Bytes MixedRom() {
  Bytes rom = BigEndianRom(0x40);
  Place(rom, 0x40, WorkedExampleBlock());
  // This header promises 100 bytes but no streams follow it. The zeros behind it read as a copy
  // before any output exists.
  Place(rom, 0x60, MakeRawBlock(100, 16, 16, {}));
  Place(rom, 0x80, WorkedExampleBlock());
  rom.resize(0xA0, 0);
  return rom;
}

Bytes LiteralsBlock(BlockFormat format, std::size_t size) {
  const Bytes data(size, 'q');
  if (format != BlockFormat::kYaz0) {
    return MakeBlock(static_cast<std::int32_t>(size), Bytes((size + 31) / 32 * 4, 0xFF), {}, data,
                     format);
  }
  Bytes groups;
  for (std::size_t at = 0; at < size; at += 8) {
    groups.push_back(0xFF);
    groups.insert(groups.end(), data.begin() + static_cast<long>(at),
                  data.begin() + static_cast<long>(std::min(size, at + 8)));
  }
  return MakeYaz0Block(static_cast<std::int32_t>(size), groups);
}

Bytes Text(std::size_t size) {
  const char* words[] = {"the ", "block ", "moves ", "into ", "a ",    "slot ",  "of ",
                         "its ", "own, ",  "and ",   "then ", "game ", "reads ", "it. "};
  std::mt19937 random(11);
  Bytes text;
  while (text.size() < size) {
    const char* word = words[random() % std::size(words)];
    text.insert(text.end(), word, word + std::strlen(word));
  }
  text.resize(size);
  return text;
}

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// A block of at least 256 bytes that decodes to Pattern(size): 256 literals, then 273-byte copies
// from 256 back, the last one cut at the size.
Bytes PatternBlock(std::size_t size) {
  // Rounds up to whole copies: for size 1000, 744 bytes remain after the literals, and (744 + 272)
  // / 273 gives 3. A size under 256 would wrap around.
  const std::size_t copies = (size - 256 + 272) / 273;
  // 32 bytes of FF are the 256 literal bits; each copy then needs one zero bit, rounded up to
  // whole bytes.
  Bytes mask(32 + (copies + 7) / 8, 0x00);
  std::fill_n(mask.begin(), 32, 0xFF);
  Bytes link, chunk = Pattern(256);
  for (std::size_t i = 0; i < copies; ++i) {
    // Length nibble 0 takes the length from a chunk byte, FF + 18 = 273, and distance 0FF + 1 is
    // 256. As the pattern repeats after 256 bytes, such copies continue it.
    link.insert(link.end(), {0x00, 0xFF});
    chunk.push_back(0xFF);
  }
  return MakeBlock(static_cast<std::int32_t>(size), mask, link, chunk);
}

FaultSeen Seen(const RunError& error) {
  FaultSeen seen(error.Code());
  seen.flaw = error.Flaw();
  seen.part = error.Part();
  return seen;
}

// GoogleTest finds this by its name and uses it to print a FaultSeen in failure messages.
void PrintTo(const FaultSeen& seen, std::ostream* out) {
  if (!seen.code) {
    *out << "no error";
    return;
  }
  *out << FaultName(*seen.code);
  if (seen.flaw != Flaw::kNone)
    *out << " " << FlawName(seen.flaw) << " " << BlockPartName(seen.part);
}

namespace {

// Appends each piece it is given, so the output is whole however the decoder divides it.
class CollectingSink : public ByteSink {
 public:
  void Put(std::span<const std::uint8_t> bytes) override {
    collected.insert(collected.end(), bytes.begin(), bytes.end());
  }
  Bytes collected;
};

DecodeOutcome InMemoryOutcome(BlockFormat format, std::span<const std::uint8_t> slice,
                              std::uint64_t offset) {
  ByteBuffer out;
  try {
    const DecodedBlock block = DecodeBlockSlice(format, slice, offset, out);
    // The bytes are copied into the outcome while the local buffer still exists.
    return {kNoFault, Bytes(block.bytes.begin(), block.bytes.end()), block.compressedSize};
  } catch (const RunError& error) {
    return {Seen(error), {}, 0};
  }
}

}  // namespace

DecodeOutcome BoundedOutcome(BlockFormat format, std::span<const std::uint8_t> slice,
                             std::uint64_t offset, bool measureOnly) {
  const MemorySlice source(slice);
  CollectingSink sink;
  try {
    const BlockExtent extent =
        DecodeBlockBounded(format, source, offset, measureOnly ? nullptr : &sink);
    // Measuring yields no bytes, so zeros of the told size stand in and Outcome can compare
    // lengths.
    if (measureOnly) sink.collected.resize(extent.decompressedSize);
    EXPECT_EQ(extent.decompressedSize, sink.collected.size())
        << "the size told is not the size given";
    return {kNoFault, std::move(sink.collected), extent.compressedSize};
  } catch (const RunError& error) {
    // Pieces collected before the error are dropped, so a failed bounded decode compares equal to
    // a failed in-memory one.
    return {Seen(error), {}, 0};
  }
}

DecodeOutcome Outcome(BlockFormat format, std::span<const std::uint8_t> slice,
                      std::uint64_t offset) {
  const DecodeOutcome outcome = InMemoryOutcome(format, slice, offset);
  const DecodeOutcome bounded = BoundedOutcome(format, slice, offset);
  EXPECT_TRUE(bounded == outcome) << "bounded decode: " << testing::PrintToString(bounded.error);
  const DecodeOutcome measured = BoundedOutcome(format, slice, offset, true);
  // Only the number of bytes is compared here, since a measured outcome holds zeros.
  EXPECT_TRUE(measured.error == outcome.error &&
              measured.compressedSize == outcome.compressedSize &&
              measured.bytes.size() == outcome.bytes.size())
      << "measure: " << testing::PrintToString(measured.error);
  return outcome;
}

DecodeOutcome OutcomeThroughReach(BlockFormat format, std::span<const std::uint8_t> rom,
                                  std::uint64_t offset) {
  const auto block = rom.subspan(static_cast<std::size_t>(offset));
  const std::uint64_t reach =
      BlockReach(format, block.first(std::min<std::size_t>(16, block.size())));
  return Outcome(format, block.first(std::min<std::size_t>(reach, block.size())), offset);
}

void ExpectMessages(BlockFormat format, const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    const auto block = std::span<const std::uint8_t>(c.rom).subspan(c.offset);
    EXPECT_EQ(Outcome(format, block, c.offset).error, c.error) << c.name;
  }
}

void ExpectReachActsAsWholeImage(BlockFormat format, std::vector<ErrorCase> cases) {
  for (ErrorCase& c : cases) {
    // The extra bytes put image behind the block, so that a slice cut at the reach can differ from
    // the whole.
    c.rom.resize(c.rom.size() + 300, 0x5A);
    const auto whole = std::span<const std::uint8_t>(c.rom).subspan(c.offset);
    EXPECT_EQ(OutcomeThroughReach(format, c.rom, c.offset), Outcome(format, whole, c.offset))
        << c.name;
  }
}

plain::Format PlainFormat(BlockFormat format) {
  // Goes through the name, so the two enums need not list the formats in the same order.
  return plain::FormatNamed(FormatName(format));
}

std::string FormatParamName(const testing::TestParamInfo<BlockFormat>& info) {
  return std::string(FormatName(info.param));
}

Bytes FromHex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  // Digits are taken in pairs after the spaces are gone, so "4 1" gives 41; a last digit without a
  // partner is dropped.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace pimbrook::test
