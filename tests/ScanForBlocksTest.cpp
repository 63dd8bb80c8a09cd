#include "rom/ScanForBlocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/RunError.h"
#include "TestSupport.h"

namespace pimbrook::test {
namespace {

// Signatures around the wide strides' edges and in the tail after the last whole stride.
TEST(ScanForBlocks, FindsAlignedSignaturesOnly) {
  const BlockTable aligned{0, 4, 124, 128, 252, 256, 508, 1000, 1020, 1028};
  Bytes rom(1032, 0x59);
  for (std::uint64_t offset : aligned) std::memcpy(&rom[offset], "Yay0", 4);
  for (std::size_t offset : {9, 134, 513, 1013}) std::memcpy(&rom[offset], "Yay0", 4);
  for (std::size_t offset : {9, 134, 513}) ASSERT_TRUE(std::memcmp(&rom[offset], "Yay0", 4) == 0);
  EXPECT_EQ(FindBlockOffsets(rom), aligned);
  RecordingSink sink;
  EXPECT_EQ(ScanForBlocks(rom, sink), aligned);
  EXPECT_EQ(sink.calls.size(), 2 * aligned.size());
  EXPECT_EQ(sink.calls.back(), "set:1032 from 1032 bytes checked");
}

TEST(ScanForBlocks, ShortLastUnitFailsAfterReportingEveryMatch) {
  Bytes rom(301, 0);
  std::memcpy(&rom[200], "Yay0", 4);
  RecordingSink sink;
  EXPECT_THROW(
      {
        try {
          ScanForBlocks(rom, sink);
        } catch (const RunError& error) {
          EXPECT_STREQ(error.what(), "Read beyond end of file");
          throw;
        }
      },
      RunError);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"repaint", "set:204 from 301 bytes checked"}));
}

}  // namespace
}  // namespace pimbrook::test
