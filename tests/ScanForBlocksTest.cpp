#include "rom/ScanForBlocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "base/RunError.h"

namespace pimbrook::test {
namespace {

BlockTable Yay0At(std::initializer_list<std::uint64_t> offsets) {
  BlockTable table;
  for (std::uint64_t offset : offsets) table.push_back({offset, BlockFormat::kYay0});
  return table;
}

// Signatures around the wide strides' edges and in the tail after the last whole stride.
TEST(ScanForBlocks, FindsAlignedSignaturesOnly) {
  const BlockTable aligned = Yay0At({0, 4, 124, 128, 252, 256, 508, 1000, 1020, 1028});
  Bytes rom(1032, 0x59);
  for (const FoundBlock& block : aligned) std::memcpy(&rom[block.offset], "Yay0", 4);
  for (std::size_t offset : {9, 134, 513, 1013}) std::memcpy(&rom[offset], "Yay0", 4);
  for (std::size_t offset : {9, 134, 513}) ASSERT_TRUE(std::memcmp(&rom[offset], "Yay0", 4) == 0);
  BlockTable reported;
  EXPECT_EQ(ScanForBlocks(rom, {BlockFormat::kYay0},
                          [&](const FoundBlock& found) { reported.push_back(found); }),
            aligned);
  EXPECT_EQ(reported, aligned);
}

// One pass finds the chosen formats only, each by its own magic.
TEST(ScanForBlocks, FindsEachChosenFormat) {
  Bytes rom(1024, 0);
  std::memcpy(&rom[64], "MIO0", 4);
  std::memcpy(&rom[256], "Yay0", 4);
  std::memcpy(&rom[512], "Yaz0", 4);
  std::memcpy(&rom[1020], "MIO0", 4);
  const BlockTable all{{64, BlockFormat::kMio0},
                       {256, BlockFormat::kYay0},
                       {512, BlockFormat::kYaz0},
                       {1020, BlockFormat::kMio0}};
  EXPECT_EQ(ScanForBlocks(rom, FormatSet::All()), all);
  EXPECT_EQ(ScanForBlocks(rom, {BlockFormat::kYaz0}), (BlockTable{{512, BlockFormat::kYaz0}}));
  EXPECT_EQ(ScanForBlocks(rom, {BlockFormat::kMio0, BlockFormat::kYay0}),
            (BlockTable{all[0], all[1], all[3]}));
}

TEST(ScanForBlocks, ShortLastUnitFailsAfterReportingEveryMatch) {
  Bytes rom(301, 0);
  std::memcpy(&rom[200], "Yay0", 4);
  BlockTable reported;
  try {
    ScanForBlocks(rom, {BlockFormat::kYay0},
                  [&](const FoundBlock& found) { reported.push_back(found); });
    FAIL() << "the scan completed";
  } catch (const RunError& error) {
    EXPECT_EQ(error.Code(), Fault::kUnalignedSize);
    EXPECT_EQ(error.Value(), 301);
  }
  EXPECT_EQ(reported, Yay0At({200}));
}

// The file is scanned in pieces of 1 MiB; blocks on both sides of a piece boundary, in each byte
// order, must come out as in the big-endian image.
TEST(ScanForBlocks, StreamedScanAcrossPieceBoundariesInEveryByteOrder) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  Bytes big = BigEndianRom(2 * kPiece + 0x100);
  const BlockTable expected = Yay0At({kPiece - 4, kPiece, 2 * kPiece - 8, 2 * kPiece + 0xFC});
  for (const FoundBlock& block : expected) Place(big, block.offset, WorkedExampleBlock());
  big.resize(2 * kPiece + 0x100 + 24);
  TempDir dir;
  for (Order order : {Order::kBigEndian, Order::kByteSwapped, Order::kLittleEndian}) {
    const InputFile file(dir.Write("rom", InOrder(big, order)));
    Bytes first(4);
    file.ReadAt(0, first);
    EXPECT_EQ(ScanForBlocks(file, DetectByteOrder(first), {BlockFormat::kYay0}), expected);
  }
}

}  // namespace
}  // namespace pimbrook::test
