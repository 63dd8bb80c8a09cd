#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ForgedRom.h"
#include "PlainFormat.h"
#include "StatusReport.h"
#include "base/RunError.h"
#include "formats/BlockFormat.h"

namespace pimbrook::test {

using Bytes = std::vector<std::uint8_t>;

// Records every status line call as a line: "repaint" or "set:TEXT".
class RecordingSink : public StatusLine {
 public:
  void RepaintStatus() override { calls.push_back("repaint"); }
  void SetStatus(const std::string& text) override { calls.push_back("set:" + text); }
  std::vector<std::string> calls;
};

// Makes a symbolic link; false where the system or the user may not make one (Windows, unless
// privileged).
bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) const;
  // Names of the regular files in the folder, sorted.
  std::vector<std::string> FileNames() const;

 private:
  std::filesystem::path path_;
};

// Makes `folder` the working directory for its lifetime, and restores the one before however the
// scope is left.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

// Names of the regular files in the folder, sorted.
std::vector<std::string> FileNamesIn(const std::filesystem::path& folder);

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

// A Yay0 (or MIO0) block from its parts: header with the given size, then mask, link and chunk
// streams.
Bytes MakeBlock(std::int32_t size, const Bytes& mask, const Bytes& link, const Bytes& chunk,
                BlockFormat format = BlockFormat::kYay0);
// A block with explicit header fields and whatever follows the header.
Bytes MakeRawBlock(std::uint32_t size, std::uint32_t linkOffset, std::uint32_t chunkOffset,
                   const Bytes& rest, BlockFormat format = BlockFormat::kYay0);
// A Yaz0 block: header with the given size and reserved bytes, then the groups.
Bytes MakeYaz0Block(std::int32_t size, const Bytes& groups, std::uint64_t reserved = 0);
// The 24-byte block that decodes to "ABABABAB", and those 8 bytes.
Bytes WorkedExampleBlock();
Bytes WorkedExampleOutput();

// The bytes 00 01 02 ... FF 00 01 ..., `size` of them.
Bytes Pattern(std::size_t size);
// A block of at least 256 bytes that decodes to Pattern(size): 256 literals, then 273-byte copies
// from 256 back, the last one cut at the size.
Bytes PatternBlock(std::size_t size);

// A block of `size` literals in the format: its extent grows with the size, byte by byte but for
// the flags, so some size gives any slot wanted.
Bytes LiteralsBlock(BlockFormat format, std::size_t size);
// Words drawn from a few, always the same: text on which the smallest stream is shorter than the
// matching one.
Bytes Text(std::size_t size);

// Places `bytes` at `offset` of `rom`, growing it with zeros as needed.
void Place(Bytes& rom, std::size_t offset, const Bytes& bytes);

// An image that starts with the big-endian first word, padded with zeros to `size` bytes.
Bytes BigEndianRom(std::size_t size);

// A big-endian image with good blocks at 0x40 and 0x80 around one at 0x60 that cannot be decoded.
Bytes MixedRom();

enum class Order { kBigEndian, kByteSwapped, kLittleEndian };
// The image as it circulates in `order`, given it in big-endian order.
Bytes InOrder(const Bytes& bigEndian, Order order);

// An original from the fixture folder and its block (".Yay0", ".MIO0" or ".Yaz0") beside it.
struct Fixture {
  std::string name;
  std::filesystem::path original;
  std::filesystem::path block;
};
// The format's fixtures, sorted by name, or nothing (with the reason printed) when the folder is
// absent. A folder without one fails the test.
std::optional<std::vector<Fixture>> Fixtures(BlockFormat format = BlockFormat::kYay0);

// What a test compares of an error: its code and, for a corrupt block, the flaw and the part at
// fault. The default stands for no error.
struct FaultSeen {
  FaultSeen() = default;
  FaultSeen(Fault code) : code(code) {}  // NOLINT: a bare code reads best in tables
  FaultSeen(Flaw flaw, BlockPart part) : code(Fault::kCorruptBlock), flaw(flaw), part(part) {}
  std::optional<Fault> code;
  Flaw flaw = Flaw::kNone;
  BlockPart part = BlockPart::kWhole;
  bool operator==(const FaultSeen&) const = default;
};
inline const FaultSeen kNoFault;
FaultSeen Seen(const RunError& error);
void PrintTo(const FaultSeen& seen, std::ostream* out);

// What decoding the block at the start of `slice` gives: its bytes and extent, or the error.
struct DecodeOutcome {
  FaultSeen error;
  Bytes bytes;
  std::uint64_t compressedSize = 0;
  bool operator==(const DecodeOutcome&) const = default;
};
// Checks on the way that the bounded decode gives the same, and its measure the same extent.
DecodeOutcome Outcome(BlockFormat format, std::span<const std::uint8_t> slice,
                      std::uint64_t offset = 0);
// The bounded decode's outcome over the same slice; measuring only, zeros for the bytes.
DecodeOutcome BoundedOutcome(BlockFormat format, std::span<const std::uint8_t> slice,
                             std::uint64_t offset = 0, bool measureOnly = false);
// The same for the block at `offset` of `rom`, read as a run does: through a slice that ends at
// the block's reach, or at the end of the image.
DecodeOutcome OutcomeThroughReach(BlockFormat format, std::span<const std::uint8_t> rom,
                                  std::uint64_t offset = 0);
// A block in an image that must fail to decode, and the error it gives.
struct ErrorCase {
  const char* name;
  Bytes rom;
  std::uint64_t offset;
  FaultSeen error;
};
// Decoding each case gives its error.
void ExpectMessages(BlockFormat format, const std::vector<ErrorCase>& cases);
// The run reads each block through a slice cut at its reach; that must change no outcome. Cases
// with no error need not fail.
void ExpectReachActsAsWholeImage(BlockFormat format, std::vector<ErrorCase> cases);

// The plain codecs' name for the format.
plain::Format PlainFormat(BlockFormat format);

// Names a test of a format after it.
std::string FormatParamName(const testing::TestParamInfo<BlockFormat>& info);

// The bytes that the hex digits in `text` stand for; spaces are ignored.
Bytes FromHex(const std::string& text);

}  // namespace pimbrook::test
